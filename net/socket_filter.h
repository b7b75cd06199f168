// Output filters: a chain of vond_server_socket_filter objects that text and
// data are written through; the accumulator, the only kind, collects what it
// is given in an unbounded data queue that a socket sends from. Accumulators
// come from a pool; deleting one returns it there.
#pragma once

#include <cstddef>

#include "net/socket_data_queue.h"

class vond_server_socket_filter {
  public:
    vond_server_socket_filter *next_filter = nullptr;
    int overflow_flag = 0;

    virtual int filter_status() { return 0; }
    virtual void clear() = 0;
    virtual void flush() = 0;
    virtual void put_char(unsigned char c) = 0;
    virtual void write_string(const char *text) = 0;
    virtual void write_data(const void *data, int n) = 0;
    virtual int chain_status() { return next_filter ? next_filter->chain_status() : 0; }
    // This filter's flag ORed with the rest of the chain's (and kept).
    virtual int has_overflowed();
    virtual ~vond_server_socket_filter() {}

    // Filters live in the accumulator pool; memory of any other size handed
    // to delete is logged and left alone.
    static void *operator new(size_t size);
    static void operator delete(void *memory, size_t size);
};

class vond_server_socket_filter_accumulator : public vond_server_socket_filter {
  public:
    vond_socket_data_queue queue;

    void clear() override { queue.clear(); }
    void flush() override {}
    void put_char(unsigned char c) override;
    void write_string(const char *text) override;
    void write_data(const void *data, int n) override;
};
