// Puts an environment variable back as it was (or unset) when it goes, also
// when an assertion ends the test early.
#pragma once

#include <cstdlib>
#include <string>

class saved_env {
  public:
    explicit saved_env(const char *name) : name(name) {
        const char *old = getenv(name);
        had_value = old != nullptr;
        if (old) value = old;
    }
    ~saved_env() {
        if (had_value)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    saved_env(const saved_env &) = delete;
    saved_env &operator=(const saved_env &) = delete;

  private:
    const char *name;
    std::string value;
    bool had_value = false;
};
