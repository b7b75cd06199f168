// The open-element stack shared by the XML reader and writer: a singly linked
// list of element names, each cut to 999 characters.
#pragma once

struct vond_xml_stack_entry {
    char name[1000];
    vond_xml_stack_entry *next;
};

// Pushes a copy of name (cut to 999 characters) on *top.
void vond_xml_stack_push(vond_xml_stack_entry **top, const char *name);
// Unlinks the top entry and returns it (the caller deletes it), or NULL.
vond_xml_stack_entry *vond_xml_stack_pop(vond_xml_stack_entry **top);
void vond_xml_stack_free(vond_xml_stack_entry **top);
