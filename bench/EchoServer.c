/* bench_echo_server SOCKET
 * The bare baseline beside the helper daemon: a Unix stream socket that accepts one connection at
 * a time, sends the first line it reads back and closes. */

#define _GNU_SOURCE

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

/* Serves clients strictly one after another: each connection is read until a newline arrives, then
   everything read so far is written back and the connection closed. */
int main(int argc, char** argv) {
    /* The `>=` leaves room for the terminating NUL that the `strcpy` below relies on. */
    if (argc != 2 || strlen(argv[1]) >= sizeof(((struct sockaddr_un*)0)->sun_path)) {
        fprintf(stderr, "usage: bench_echo_server SOCKET (a path of at most 107 bytes)\n");
        return 64;
    }
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, argv[1]);
    /* Removes a socket file left by an earlier run, which would make `bind` fail. */
    unlink(argv[1]);
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || bind(server, (struct sockaddr*)&address, sizeof address) != 0 ||
        chmod(argv[1], 0777) != 0 || listen(server, SOMAXCONN) != 0) {
        perror("bench_echo_server");
        return 1;
    }
    char line[4097];
    for (;;) {
        const int client = accept4(server, NULL, NULL, SOCK_CLOEXEC);
        if (client < 0) {
            /* Both errors concern one attempt only, so the server keeps accepting. */
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            perror("bench_echo_server: accept");
            return 1;
        }
        size_t length = 0;
        /* A client sending 4097 bytes without a newline, or closing first, gets no answer. */
        while (length < sizeof line) {
            const ssize_t count = read(client, line + length, sizeof line - length);
            if (count <= 0) {
                break;
            }
            length += (size_t)count;
            /* Searches only the newest bytes: "pi" then "ng\n" finds it in the second read and
               echoes all 5. */
            if (memchr(line + length - count, '\n', (size_t)count) != NULL) {
                (void)!write(client, line, length);
                break;
            }
        }
        close(client);
    }
}
