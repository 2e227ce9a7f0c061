/* A name-service module of the end-to-end tests (libnss_unlisted.so.2, "unlisted" in
 * nsswitch.conf): accounts and groups that look-ups by id and by name find but no listing
 * shows, as a directory's are with sssd's "enumerate = false" or winbind's "enum users = no".
 * It answers from /run/nss-unlisted/passwd and /run/nss-unlisted/group, in the format of
 * /etc/passwd and /etc/group. A listing of the accounts (getpwent) that reaches it gets none
 * of them, and is noted as a line "passwd" of /run/nss-unlisted/listings when that file is
 * there: what a directory that takes its time to list would have spent.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <nss.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define RECORDS "/run/nss-unlisted/"

/* What a look-up's answer is when the records end without a match, or a read fails. */
static enum nss_status Ended(int error, int* errnop) {
    if (error == ENOENT) {
        *errnop = ENOENT;
        return NSS_STATUS_NOTFOUND;
    }
    /* ERANGE asks the caller for more room. */
    *errnop = error;
    return error == ERANGE ? NSS_STATUS_TRYAGAIN : NSS_STATUS_UNAVAIL;
}

/* The first account of the records with the user id `uid`, or the name `name` when given. */
static enum nss_status FindAccount(const char* name, uid_t uid, struct passwd* result, char* buffer,
                                   size_t size, int* errnop) {
    FILE* records = fopen(RECORDS "passwd", "re");
    if (records == NULL) return Ended(ENOENT, errnop);
    struct passwd* found = NULL;
    int error = 0;
    while ((error = fgetpwent_r(records, result, buffer, size, &found)) == 0) {
        if (name != NULL ? strcmp(found->pw_name, name) == 0 : found->pw_uid == uid) break;
    }
    fclose(records);
    return error == 0 ? NSS_STATUS_SUCCESS : Ended(error, errnop);
}

/* The first group of the records with the group id `gid`, or the name `name` when given. */
static enum nss_status FindGroup(const char* name, gid_t gid, struct group* result, char* buffer,
                                 size_t size, int* errnop) {
    FILE* records = fopen(RECORDS "group", "re");
    if (records == NULL) return Ended(ENOENT, errnop);
    struct group* found = NULL;
    int error = 0;
    while ((error = fgetgrent_r(records, result, buffer, size, &found)) == 0) {
        if (name != NULL ? strcmp(found->gr_name, name) == 0 : found->gr_gid == gid) break;
    }
    fclose(records);
    return error == 0 ? NSS_STATUS_SUCCESS : Ended(error, errnop);
}

enum nss_status _nss_unlisted_getpwnam_r(const char* name, struct passwd* result, char* buffer,
                                         size_t size, int* errnop) {
    return FindAccount(name, 0, result, buffer, size, errnop);
}

enum nss_status _nss_unlisted_getpwuid_r(uid_t uid, struct passwd* result, char* buffer,
                                         size_t size, int* errnop) {
    return FindAccount(NULL, uid, result, buffer, size, errnop);
}

enum nss_status _nss_unlisted_getgrnam_r(const char* name, struct group* result, char* buffer,
                                         size_t size, int* errnop) {
    return FindGroup(name, 0, result, buffer, size, errnop);
}

enum nss_status _nss_unlisted_getgrgid_r(gid_t gid, struct group* result, char* buffer, size_t size,
                                         int* errnop) {
    return FindGroup(NULL, gid, result, buffer, size, errnop);
}

/* A listing of the accounts starts: it is noted, where the tests keep the notes. */
enum nss_status _nss_unlisted_setpwent(int stayopen) {
    (void)stayopen;
    const int notes = open(RECORDS "listings", O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (notes >= 0) {
        /* One line a listing; a note that cannot be written is a listing not counted. */
        if (write(notes, "passwd\n", 7) != 7) {
        }
        close(notes);
    }
    return NSS_STATUS_SUCCESS;
}

enum nss_status _nss_unlisted_getpwent_r(struct passwd* result, char* buffer, size_t size,
                                         int* errnop) {
    (void)result;
    (void)buffer;
    (void)size;
    *errnop = ENOENT;
    return NSS_STATUS_NOTFOUND;
}

enum nss_status _nss_unlisted_endpwent(void) { return NSS_STATUS_SUCCESS; }
