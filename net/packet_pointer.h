// vond_packet_pointer: sole ownership of a pooled packet. Operations that take
// one consume the packet whatever their result; going out of scope releases
// the packet's heap store and returns it to its pool.
#pragma once

#include <memory>

#include "net/socket_packet_buffer.h"

struct vond_packet_releaser {
    void operator()(vond_socket_packet_buffer *packet) const {
        vond_socket_packet_buffer::release(packet);
    }
};
typedef std::unique_ptr<vond_socket_packet_buffer, vond_packet_releaser> vond_packet_pointer;
