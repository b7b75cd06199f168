// The packet manager's authentication handshake. Neither side sends the
// password: each proves knowledge of the final hash F with
// H("srv:" + client nonce + ":" + login + ":" + F) and
// H("clnt:" + server nonce + ":" + login + ":" + F), H being SHA-256 as hex.
#include "net/packet_manager.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>

#include "net/password_hash.h"
#include "net/sha256.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

// Size of every line buffer read from a handshake packet; the nonce, login and hash slots are
// smaller, so copy_bounded truncates again when a line is stored.
enum { line_bytes = 1000 };

// count characters 0-9 a-v from the cryptographic generator; 0 when it failed.
int secure_base32(char *out, int count) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    unsigned char random_bytes[64];
    // One random byte makes one character, so at most 64 characters can be made per call. out must
    // hold count plus one bytes for the terminator; the callers pass vond_nonce_length, 16.
    if (count > (int)sizeof(random_bytes) || RAND_bytes(random_bytes, count) != 1) {
        library_log_message(
            "Error in vond_socket_packet_manager, no cryptographic random bytes for a nonce.",
            vond_log_error, vond_log_sockets);
        out[0] = 0;
        return 0;
    }
    for (int i = 0; i < count; i++)
        out[i] = digits[random_bytes[i] & 31];
    out[count] = 0;
    // The raw random bytes are wiped so they do not stay on the stack.
    OPENSSL_cleanse(random_bytes, sizeof(random_bytes));
    return 1;
}

// Copies at most size-1 characters and always terminates, so size must be at least 1; a null text
// leaves an empty slot. Example: size 4 and "abcdef" store "abc".
void copy_bounded(char *slot, size_t size, const char *text) {
    size_t n = 0;
    if (text)
        for (; n + 1 < size && text[n]; n++)
            slot[n] = text[n];
    slot[n] = 0;
}

// H(a + b + c + ...) without gathering the pieces (some are secret) in a
// buffer first. out is empty when the digest failed.
int hash_hex(char out[65], const char *const *pieces, int count) {
    vond_sha256_context context;
    unsigned char digest[vond_sha256_digest_bytes];
    // Each failing step returns with out still empty, so callers can test either the result or
    // out[0].
    out[0] = 0;
    if (!vond_sha256_init(&context)) return 0;
    for (int i = 0; i < count; i++)
        if (!vond_sha256_update(&context, pieces[i], strlen(pieces[i]))) return 0;
    if (!vond_sha256_final(&context, digest)) return 0;
    vond_sha256_digest_to_hex(digest, out);
    // The binary digest is wiped; only the hex form leaves.
    OPENSSL_cleanse(digest, sizeof(digest));
    return 1;
}

int proof_hex(char out[65], const char *prefix, const char *nonce, const char *login,
              const char *final_hash) {
    // The pieces join as prefix + nonce + ":" + login + ":" + final_hash. The server's proof uses
    // "srv:" and the client nonce, and the client's uses "clnt:" and the server nonce, so the two
    // directions hash different inputs.
    const char *pieces[] = {prefix, nonce, ":", login, ":", final_hash};
    return hash_hex(out, pieces, 6);
}

// Constant time, and a proof is always 64 digits: an empty or short line
// never matches.
int proof_matches(const char *expected, const char *received) {
    // expected is a freshly computed proof, so a failed hash_hex, which leaves it empty, is
    // rejected here as well.
    if (strlen(expected) != vond_sha256_hex_digits) return 0;
    // Bounding strnlen at 65 tells a line of exactly 64 characters from a longer one without
    // scanning all of it. Longer, shorter and empty lines all fail.
    if (strnlen(received, vond_sha256_hex_digits + 1) != vond_sha256_hex_digits) return 0;
    // CRYPTO_memcmp takes the same time wherever the first differing byte is.
    return CRYPTO_memcmp(expected, received, vond_sha256_hex_digits) == 0;
}

void read_line(vond_socket_packet_buffer *packet, char (&line)[line_bytes]) {
    line[0] = 0;
    // On failure the line is reset to empty, so callers always get a terminated string and treat a
    // missing field as an empty one.
    if (!packet->get_line(line, line_bytes)) line[0] = 0;
}

} // namespace

// Password, final hash and login are wiped in full with OPENSSL_cleanse. The nonces travel in the
// packets anyway, so only their first byte is cleared.
void vond_socket_packet_manager::clear_handshake_secrets() {
    OPENSSL_cleanse(password, sizeof(password));
    OPENSSL_cleanse(final_hash, sizeof(final_hash));
    OPENSSL_cleanse(login, sizeof(login));
    client_nonce[0] = 0;
    server_nonce[0] = 0;
}

void vond_socket_packet_manager::start_client_auth(const char *login_name,
                                                   const char *password_text, int h1) {
    // Starts from wiped state so nothing from an earlier handshake on this manager mixes in.
    clear_handshake_secrets();
    copy_bounded(login, sizeof(login), login_name);
    copy_bounded(password, sizeof(password), password_text);
    client_side = 1;
    handshake_ticks = 0;
    // h1 decides how the client derives the final hash from the server's salt line: through
    // vond_password_regenerate_final_hash_from_h1, or as H(salt + password).
    h1_flag = h1;
    auth_state = vond_auth_in_progress;
    // Stays 0 until the nonce packet is out, so an early failure leaves no handshake packet type
    // accepted.
    expected_handshake_packet = 0;
    if (!secure_base32(client_nonce, vond_nonce_length)) {
        auth_failure("no random source");
        return;
    }
    // The nonce packet carries two lines: the client nonce, then the login.
    vond_packet_pointer packet(vond_socket_packet_buffer::create_typed(vond_packet_auth_nonce));
    packet->write_string(client_nonce);
    packet->put_char('\n');
    packet->write_string(login);
    send_packet(std::move(packet));
    // From now on only the server's response is accepted; any other type fails the handshake.
    expected_handshake_packet = vond_packet_auth_response;
}

void vond_socket_packet_manager::start_server_auth() {
    clear_handshake_secrets();
    client_side = 0;
    handshake_ticks = 0;
    auth_state = vond_auth_in_progress;
    expected_handshake_packet = 0;
    if (!secure_base32(server_nonce, vond_nonce_length)) {
        auth_failure("no random source");
        return;
    }
    // The server nonce exists before the client speaks and goes back to the client in the response
    // packet.
    expected_handshake_packet = vond_packet_auth_nonce;
}

void vond_socket_packet_manager::handle_incoming_packet(vond_packet_pointer packet) {
    // After a failure the owner is closing the connection: nothing more is read.
    if (auth_state == vond_auth_failed) return;
    int type = packet->get_type();
    char line[200];
    // expected_handshake_packet is 0 before any start and between steps, so a packet arriving then
    // fails the handshake. Only the single type the current step waits for gets through.
    if (type != expected_handshake_packet) {
        snprintf(line, sizeof(line),
                 "Error in vond_socket_packet_manager::handle_incoming_packet(), got packet type "
                 "%d, expected %d, "
                 "on unauthenticated channel.",
                 type, expected_handshake_packet);
        library_log_message(line, vond_log_warning, vond_log_sockets);
        auth_failure("bad auth packet");
        return;
    }
    switch (type) {
    case vond_packet_auth_nonce:
        handle_incoming_auth_nonce(packet.get());
        break;
    case vond_packet_auth_response:
        handle_incoming_auth_response(packet.get());
        break;
    case vond_packet_auth_proof:
        try_finish_3way_handshake(packet.get());
        break;
    // Reached when the type matched an expected value that none of the three cases handles, such
    // as 0, so such a packet fails as well.
    default:
        snprintf(
            line, sizeof(line),
            "Error in vond_socket_packet_manager::handle_incoming_packet(), got packet type %d on "
            "unauthenticated channel.",
            type);
        library_log_message(line, vond_log_warning, vond_log_sockets);
        auth_failure("unknown auth packet");
        break;
    }
}

// Client side: the server's response has three lines, in order: server nonce, salt (or h1 header),
// and proof.
void vond_socket_packet_manager::handle_incoming_auth_response(vond_socket_packet_buffer *packet) {
    char nonce_line[line_bytes], salt_line[line_bytes], proof_line[line_bytes];
    read_line(packet, nonce_line);
    read_line(packet, salt_line);
    read_line(packet, proof_line);
    copy_bounded(server_nonce, sizeof(server_nonce), nonce_line);

    vond_fixed_string f;
    f.clear();
    // Both branches must produce the same F that the server holds for this login; an empty F fails
    // the check below.
    if (h1_flag) {
        if (!vond_password_regenerate_final_hash_from_h1(f, salt_line, password)) {
            library_log_message(
                "Error in vond_socket_packet_manager::handle_incoming_auth_response(), bad "
                "password hash field.",
                vond_log_misuse, vond_log_server_sockets);
            OPENSSL_cleanse(&f, sizeof(f));
            auth_failure("Bad Password Hash");
            return;
        }
    } else {
        char hex[65];
        const char *pieces[] = {salt_line, password};
        // A failed digest leaves f empty, and the empty final_hash then fails the final_hash[0]
        // test.
        if (hash_hex(hex, pieces, 2)) f.append(hex);
        OPENSSL_cleanse(hex, sizeof(hex));
    }
    copy_bounded(final_hash, sizeof(final_hash), f.text());
    OPENSSL_cleanse(&f, sizeof(f));

    char expected[65], answer[65];
    // The client answers only after the server's proof matches H("srv:" + client nonce + ":" +
    // login + ":" + F). && stops at the first failure, so no answer is computed for an empty F or
    // a bad proof.
    int ok = final_hash[0] && proof_hex(expected, "srv:", client_nonce, login, final_hash) &&
             proof_matches(expected, proof_line) &&
             proof_hex(answer, "clnt:", server_nonce, login, final_hash);
    OPENSSL_cleanse(expected, sizeof(expected));
    if (!ok) {
        OPENSSL_cleanse(answer, sizeof(answer));
        auth_failure("Invalid Login");
        return;
    }
    // The proof packet holds only the "clnt:" proof, which the server checks in
    // try_finish_3way_handshake.
    vond_packet_pointer reply(vond_socket_packet_buffer::create_typed(vond_packet_auth_proof));
    reply->write_string(answer);
    OPENSSL_cleanse(answer, sizeof(answer));
    send_packet(std::move(reply));
    // Reset before reporting success, so no further handshake packet is accepted; after success
    // process_packets no longer routes packets here.
    expected_handshake_packet = 0;
    client_auth_success();
}

void vond_socket_packet_manager::client_auth_success() {
    report_auth_success(client_success_callback,
                        "Error in vond_socket_packet_manager::report_client_auth_success(), "
                        "callback was NULL.");
}

// Both sides end a good handshake alike: secrets wiped, state signed in, the
// owner told the login, which is then forgotten too.
void vond_socket_packet_manager::report_auth_success(vond_auth_callback callback,
                                                     const char *missing_callback_text) {
    // Unlike clear_handshake_secrets, this keeps login until the callback has been given it, and
    // clears it afterwards.
    OPENSSL_cleanse(password, sizeof(password));
    OPENSSL_cleanse(final_hash, sizeof(final_hash));
    client_nonce[0] = 0;
    server_nonce[0] = 0;
    auth_state = vond_auth_succeeded;
    if (callback)
        callback(owner, login);
    else
        library_log_message(missing_callback_text, vond_log_warning, vond_log_sockets);
    login[0] = 0;
}

// Every failure path ends here: secrets are wiped, no packet type is accepted, and the failed
// state makes handle_incoming_packet ignore all later packets. The reason text goes to this side's
// failure callback.
void vond_socket_packet_manager::auth_failure(const char *reason) {
    clear_handshake_secrets();
    expected_handshake_packet = 0;
    auth_state = vond_auth_failed;
    if (client_side) {
        if (client_failure_callback)
            client_failure_callback(owner, reason);
        else
            library_log_message(
                "Error in vond_socket_packet_manager::client_auth_failure(), callback was NULL.",
                vond_log_warning, vond_log_sockets);
    } else {
        if (server_failure_callback)
            server_failure_callback(owner, reason);
        else
            library_log_message(
                "Error in vond_socket_packet_manager::server_auth_failure(), callback was NULL.",
                vond_log_warning, vond_log_sockets);
    }
}

// Server side: the client's nonce packet holds two lines, the client nonce and the login.
void vond_socket_packet_manager::handle_incoming_auth_nonce(vond_socket_packet_buffer *packet) {
    char nonce_line[line_bytes], login_line[line_bytes];
    read_line(packet, nonce_line);
    read_line(packet, login_line);
    copy_bounded(client_nonce, sizeof(client_nonce), nonce_line);
    copy_bounded(login, sizeof(login), login_line);
    // Nothing more is accepted until the owner has answered.
    expected_handshake_packet = 0;
    // Without this callback nothing would ever answer the client, so the handshake fails at once.
    if (!incoming_login_callback) {
        library_log_message(
            "Error in vond_socket_packet_manager::handle_incoming_auth_nonce(), callback was NULL.",
            vond_log_warning, vond_log_sockets);
        auth_failure("no nonce callback");
        return;
    }
    // The owner answers with send_nonce_response or send_nonce_response_hpass, each of which
    // checks that this is the server side and the handshake is still in progress.
    incoming_login_callback(owner, login);
}

void vond_socket_packet_manager::send_nonce_response(const char *password_text) {
    // The call is refused on the client, after success or failure, or with a null password. The
    // handshake then stays waiting until tick times it out.
    if (client_side || auth_state != vond_auth_in_progress || !password_text) {
        library_log_message(
            "Error in vond_socket_packet_manager::send_nonce_response(), no handshake waiting.",
            vond_log_misuse, vond_log_sockets);
        return;
    }
    // Each handshake gets a fresh random salt, so F here is H(salt + password), the same
    // computation the client makes when h1 is 0.
    char salt[vond_nonce_length + 1];
    if (!secure_base32(salt, vond_nonce_length)) {
        auth_failure("no random source");
        return;
    }
    char hex[65];
    const char *pieces[] = {salt, password_text};
    if (!hash_hex(hex, pieces, 2)) {
        auth_failure("password hash failed");
        return;
    }
    // F is kept for checking the proofs in both directions.
    copy_bounded(final_hash, sizeof(final_hash), hex);
    OPENSSL_cleanse(hex, sizeof(hex));
    send_server_response(salt);
}

void vond_socket_packet_manager::send_nonce_response_hpass(const char *full_hash) {
    if (client_side || auth_state != vond_auth_in_progress) {
        library_log_message(
            "Error in vond_socket_packet_manager::send_nonce_response_hpass(), no handshake "
            "waiting.",
            vond_log_misuse, vond_log_sockets);
        return;
    }
    vond_fixed_string header, hash;
    header.clear();
    hash.clear();
    // The h1 header goes out in place of a salt, and a client with h1 set regenerates F from it.
    // The record already holds F, so the server needs no password.
    if (!vond_password_extract_h1_header(header, full_hash)) {
        library_log_message(
            "Error in vond_socket_packet_manager::send_nonce_response_hpass(), password salt in "
            "wrong format.",
            vond_log_warning, vond_log_sockets);
        auth_failure("password salt in wrong format");
        return;
    }
    if (!vond_password_extract_final_hash(hash, full_hash)) {
        library_log_message(
            "Error in vond_socket_packet_manager::send_nonce_response_hpass(), password hash "
            "extract failed.",
            vond_log_warning, vond_log_sockets);
        auth_failure("password hash extract failed");
        return;
    }
    copy_bounded(final_hash, sizeof(final_hash), hash.text());
    OPENSSL_cleanse(&hash, sizeof(hash));
    send_server_response(header.text());
}

// The response has three parts separated by newlines: server nonce, salt line and proof.
// handle_incoming_auth_response reads them in that order.
void vond_socket_packet_manager::send_server_response(const char *salt_line) {
    char proof[65];
    if (!proof_hex(proof, "srv:", client_nonce, login, final_hash)) {
        auth_failure("password hash failed");
        return;
    }
    vond_packet_pointer packet(vond_socket_packet_buffer::create_typed(vond_packet_auth_response));
    packet->write_string(server_nonce);
    packet->put_char('\n');
    packet->write_string(salt_line);
    packet->put_char('\n');
    packet->write_string(proof);
    send_packet(std::move(packet));
    // Now only the client's proof packet is accepted.
    expected_handshake_packet = vond_packet_auth_proof;
}

// Server side, last step: the client's proof must equal H("clnt:" + server nonce + ":" + login +
// ":" + F).
void vond_socket_packet_manager::try_finish_3way_handshake(vond_socket_packet_buffer *packet) {
    char proof_line[line_bytes], expected[65];
    read_line(packet, proof_line);
    int ok = final_hash[0] && proof_hex(expected, "clnt:", server_nonce, login, final_hash) &&
             proof_matches(expected, proof_line);
    OPENSSL_cleanse(expected, sizeof(expected));
    if (!ok) {
        library_log_message(
            "Error in vond_socket_packet_manager::try_finish_3way_handshake(), bad hash compare.",
            vond_log_warning, vond_log_sockets);
        auth_failure("3way hash fail");
        return;
    }
    // Reset before reporting success so no further handshake packet is accepted.
    expected_handshake_packet = 0;
    server_auth_success();
}

void vond_socket_packet_manager::server_auth_success() {
    report_auth_success(server_success_callback,
                        "Error in vond_socket_packet_manager::report_server_auth_success(), "
                        "callback was NULL.");
}
