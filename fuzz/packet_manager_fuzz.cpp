// Any byte stream into a packet manager's receive path, in each state a peer
// can meet it in: a client waiting for the server's answer, a server waiting
// for the client's nonce, and an authenticated link with transactions pending.
// Only a proof that checks out may authenticate; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "net/packet_manager.h"
#include "net/password_hash.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

struct probe_transaction : vond_socket_packet_transaction {
    probe_transaction() : vond_socket_packet_transaction(5) {}
    void process_callback(int status) override {
        if (status < 0 || status > 3) abort();
        char body[64];
        if (incoming) get_data(body, sizeof(body));
    }
};

void drain_output(vond_socket_packet_manager &m) {
    static unsigned char sink[16384];
    while (m.framer.read_output(sink, sizeof(sink)) > 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int quiet = (library_log_disable(), 1);
    (void)quiet;
    if (size < 1) return 0;
    std::unique_ptr<vond_socket_packet_manager> m(new vond_socket_packet_manager);
    m->packet_callback = [](void *, vond_socket_packet_buffer *p) {
        char line[512];
        while (p->get_line(line, sizeof(line)) > 0) {
        }
    };
    m->transaction_callback = [](void *, vond_socket_packet_transaction *t) {
        t->write("ok");
        return (int)(t->transaction_type & 1);
    };
    static int authenticated_by_handshake = 0;
    m->client_success_callback = [](void *, const char *) { authenticated_by_handshake = 1; };
    m->server_success_callback = [](void *, const char *) { authenticated_by_handshake = 1; };
    m->client_failure_callback = [](void *, const char *) {};
    m->server_failure_callback = [](void *, const char *) {};
    m->owner = m.get();
    m->incoming_login_callback = [](void *owner, const char *) {
        vond_socket_packet_manager *self = (vond_socket_packet_manager *)owner;
        if (self->handshake_ticks & 1) {
            vond_fixed_string record;
            vond_password_make_full_hash(record, "salt", "brambles");
            self->send_nonce_response_hpass(record.text());
        } else {
            self->send_nonce_response("brambles");
        }
    };

    authenticated_by_handshake = 0;
    int mode = data[0] % 4;
    if (mode == 0) m->start_client_auth("_rClient", "brambles", 0);
    if (mode == 1) m->start_client_auth("_rClient", "brambles", 1);
    if (mode == 2) m->start_server_auth();
    if (mode == 3) {
        m->auth_state = vond_auth_succeeded;
        for (int i = 0; i < 3; i++)
            m->queue_transaction(new probe_transaction);
    }
    m->handshake_ticks = data[0] >> 2 & 1;
    drain_output(*m);

    size_t chunk = 1 + (data[0] >> 3) * 97;
    for (size_t at = 1; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        m->unframer.input.write_data(data + at, (int)n);
        m->process_packets();
        m->tick();
        drain_output(*m);
    }
    // The fuzzer cannot forge a proof: a handshake never succeeds here.
    if (mode != 3 && (m->is_authenticated() || authenticated_by_handshake)) abort();
    return 0;
}
