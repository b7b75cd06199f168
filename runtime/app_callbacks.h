// Small functions the support library expects the application to provide:
// string duplication and freeing through a slot. The log sink lives in
// runtime/log_sink.h.
#pragma once

// A heap copy of text (free with free()), or NULL for NULL.
char *safe_strdup(const char *text);
// Frees *slot and sets it to NULL; a NULL slot or string does nothing.
void safe_free(char **slot);
