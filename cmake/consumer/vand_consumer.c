// SPDX-License-Identifier: MIT
/* Calls the installed libvand through vand.h: the version and the texts
 * answer without a link, and an open fails on a host name that no resolver
 * can look up (its first label is longer than DNS allows, so no query leaves
 * the machine). Prints the version on success. */
#include <stdio.h>
#include <string.h>

#include "vand.h"

#define TEXT_(x) #x
#define TEXT(x) TEXT_(x)

int main(void) {
    int failures = 0;
    const char *version = vand_version();
    const char *header = TEXT(VAND_VERSION_MAJOR) "." TEXT(VAND_VERSION_MINOR) "." TEXT(VAND_VERSION_PATCH);
    if (version == NULL || strcmp(version, header) != 0) {
        printf("vand_version() is %s, the header says %s\n", version ? version : "(null)", header);
        ++failures;
    }
    const char *buffer_text = vand_strerror(VAND_E_BUFFER);
    if (buffer_text == NULL || buffer_text[0] == '\0' || strcmp(buffer_text, vand_strerror(VAND_OK)) == 0) {
        puts("vand_strerror(VAND_E_BUFFER) gives no text of its own");
        ++failures;
    }

    char host[80];
    memset(host, 'x', 64);
    strcpy(host + 64, ".invalid");
    vand_error err;
    memset(&err, 0x55, sizeof err);
    vand_t *h = vand_open_udp(host, 5001, &err);
    if (h != NULL || err.code != VAND_E_HOST || err.message[0] == '\0' ||
        memchr(err.message, '\0', sizeof err.message) == NULL) {
        printf("vand_open_udp on a bad host: handle %p, code %d\n", (void *)h, err.code);
        ++failures;
    }
    vand_close(h);

    if (failures == 0) printf("vand consumer: ok %s\n", version);
    return failures == 0 ? 0 : 1;
}
