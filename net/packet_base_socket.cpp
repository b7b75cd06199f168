/*
 * Links the socket's I/O to a vond_socket_packet_manager. The constructor stores this socket as
 * the manager's owner and installs seven lambdas that cast the owner back and call the matching
 * virtual method. Input passes read socket bytes into the manager's unframer, then let the manager
 * process the packets. Output comes from the framer's queue, one pooled socket buffer at a time.
 * The five authentication and login handlers default to logging misuse and closing with a delay,
 * so a subclass that expects those events must override them.
 */
#include "net/packet_base_socket.h"

#include "net/socket_buffer.h"
#include "runtime/log_sink.h"

namespace {

// Valid because the constructor sets the manager's owner to this before any callback can run.
vond_server_socket_packet_base *socket_of(void *owner) {
    return (vond_server_socket_packet_base *)owner;
}

} // namespace

vond_server_socket_packet_base::vond_server_socket_packet_base(int port_number)
    : vond_server_socket_writeable(port_number, 1) {
    manager.owner = this;
    // The lambdas capture nothing and reach the socket only through the owner pointer, so owner
    // has to be assigned first, as it is above.
    manager.packet_callback = [](void *o, vond_socket_packet_buffer *p) {
        socket_of(o)->process_received_packet_external(p);
    };
    manager.transaction_callback = [](void *o, vond_socket_packet_transaction *t) {
        return socket_of(o)->process_received_transaction_external(t);
    };
    manager.client_failure_callback = [](void *o, const char *r) {
        socket_of(o)->report_client_auth_failure(r);
    };
    manager.client_success_callback = [](void *o, const char *l) {
        socket_of(o)->report_client_auth_success(l);
    };
    manager.incoming_login_callback = [](void *o, const char *l) {
        socket_of(o)->handle_incoming_username(l);
    };
    manager.server_failure_callback = [](void *o, const char *r) {
        socket_of(o)->report_server_auth_failure(r);
    };
    manager.server_success_callback = [](void *o, const char *l) {
        socket_of(o)->report_server_auth_success(l);
    };
}

void vond_server_socket_packet_base::process_input() {
    manager.process_packets();
}

void vond_server_socket_packet_base::tick() {
    // A nonzero close_timer means a close is pending, so the manager gets no more ticks.
    if (close_timer) return;
    manager.tick();
}

const char *vond_server_socket_packet_base::get_write_error() {
    // take_out_of_space clears the flag, so each failed send is reported once. The message also
    // covers packets rejected for their size.
    if (manager.framer.take_out_of_space()) return "unable to store packet, out of space";
    return nullptr;
}

int vond_server_socket_packet_base::output_waiting() {
    return manager.framer.output_available() ? 1 : 0;
}

vond_socket_buffer *vond_server_socket_packet_base::get_next_outgoing_buffer() {
    // The check comes first so an idle socket does not take a buffer from the pool.
    if (!manager.framer.output_available()) return nullptr;
    vond_socket_buffer *buffer = vond_socket_buffer::get();
    // A buffer that got no bytes goes back to the pool; nullptr tells the caller nothing is ready.
    if (manager.framer.fill_socket_buffer(buffer) <= 0) {
        vond_socket_buffer::put(buffer);
        return nullptr;
    }
    return buffer;
}

void vond_server_socket_packet_base::read_connected_data() {
    int taken = 0;
    // The budget is 1 << 20 = 1048576 bytes. The loop also stops when a read returns 0 or an error
    // code, or when the connection leaves the connected state. The last read can push the total
    // past the budget by up to its own size.
    while (taken < vond_packet_socket_pass_bytes && connection_state == vond_state_connected) {
        int got = read_into_queue(manager.unframer.input);
        if (got <= 0) break;
        taken += got;
    }
}

// This and the four handlers below are fallbacks for a subclass that never overrode them.
void vond_server_socket_packet_base::report_client_auth_failure(const char *) {
    library_log_message("Error in vond_server_socket_packet_base::report_client_auth_failure(), "
                        "handler not set up.",
                        vond_log_misuse, vond_log_server_sockets);
    close_delayed("no client auth failure handler");
}

void vond_server_socket_packet_base::report_client_auth_success(const char *) {
    library_log_message("Error in vond_client_socket_packet_base::report_client_auth_success(), "
                        "handler not set up.",
                        vond_log_misuse, vond_log_server_sockets);
    close_delayed("no client auth success handler");
}

void vond_server_socket_packet_base::handle_incoming_username(const char *) {
    library_log_message(
        "Error in vond_server_socket_packet_base::handle_incoming_username(), handler not set up.",
        vond_log_misuse, vond_log_server_sockets);
    close_delayed("no username handler");
}

void vond_server_socket_packet_base::report_server_auth_failure(const char *) {
    library_log_message("Error in vond_server_socket_packet_base::report_server_auth_failure(), "
                        "handler not set up.",
                        vond_log_misuse, vond_log_server_sockets);
    close_delayed("no server auth failure handler");
}

void vond_server_socket_packet_base::report_server_auth_success(const char *) {
    library_log_message("Error in vond_server_socket_packet_base::report_server_auth_success(), "
                        "handler not set up.",
                        vond_log_misuse, vond_log_server_sockets);
    close_delayed("no server auth success handler");
}
