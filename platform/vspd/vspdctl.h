/*
 * libvspdctl: control library of the virtual serial pair bus.
 *
 * A pair is two pseudo-terminals that the daemon vspbusd relays like a null-modem
 * cable: what an application writes to $VCOM_DIR/COM5 is read from $VCOM_DIR/CON5
 * and back. This library creates, deletes and lists the pairs by asking vspbusd over
 * its control socket, and starts vspbusd when it is not running.
 *
 * Names
 *   Port names are NUL-terminated 8-bit strings of 3 to 9 ASCII letters and digits
 *   ("COM5", "CON5"), compared byte for byte. Anything else is refused with
 *   VSPD_E_INVALID before it reaches a path or the daemon.
 *
 * Error model
 *   Every function returns a boolean int: non-zero on success, 0 on failure. After a
 *   failure VspdLastError() gives one of the VSPD_E_* codes below (the numbers are
 *   those of the platform this interface comes from, so callers written for it keep
 *   working) and VspdLastErrorMessage() a short English explanation, with the
 *   operating system's message when one was involved. A success sets the code to
 *   VSPD_OK. Both are kept per thread.
 *
 * Concurrency
 *   All functions may be called from several threads at once: each call opens its
 *   own connection to the daemon, and the daemon serialises the requests. No call
 *   keeps state between calls apart from the per-thread last error. Calls block
 *   until the daemon answers: in milliseconds normally, and in turn when many callers
 *   come at once (callers beyond the daemon's 64 connections wait in its queue), at
 *   most about 15 seconds (20 when it must be started) before VSPD_E_TIMEOUT.
 *
 * Loading
 *   Link with -lpelrin-vspdctl (pkg-config pelrin-vspdctl), or dlopen(VSPDCTL_SONAME): the
 *   library's SONAME, which changes only when this interface changes incompatibly.
 *
 * Starting the daemon
 *   When no daemon answers, the library starts vspbusd, looked up beside this
 *   library, in the programs' folder next to it (../bin in a build tree, the prefix's
 *   bin/ when installed in lib/<triplet>), then in the absolute entries of PATH (never
 *   the working directory), in its own session, and waits until it is ready. The
 *   daemon keeps running after the caller exits.
 *
 * Environment
 *   VCOM_DIR        port directory (default $XDG_RUNTIME_DIR/vcom, else /tmp/vcom-<uid>)
 *   VSPD_STATE_DIR  where pairs are recorded (default $XDG_STATE_HOME/vspd,
 *                   else ~/.local/state/vspd)
 *   VSPDCTL_DEBUG   when set to a non-empty value other than "0", every request and
 *                   reply is traced on standard error.
 */
#ifndef VSPDCTL_H
#define VSPDCTL_H

#include <stdint.h>

#define VSPDCTL_SONAME "libpelrin-vspdctl.so.1"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VSPDCTL_API __attribute__((visibility("default")))
#else
#define VSPDCTL_API
#endif

/* Error codes of VspdLastError(). */
enum vspd_error
{
    VSPD_OK = 0,
    VSPD_E_NOT_FOUND = 2,    /* no such pair or port */
    VSPD_E_ACCESS = 5,       /* the daemon or a directory belongs to someone else */
    VSPD_E_FAILED = 31,      /* an operating-system call failed; see the message */
    VSPD_E_INVALID = 87,     /* bad argument: name, request record, buffer */
    VSPD_E_BUFFER = 122,     /* the reply buffer is too small; retry with a larger one */
    VSPD_E_BUSY = 170,       /* the pair's port is open by an application */
    VSPD_E_EXISTS = 183,     /* a port of that name exists already */
    VSPD_E_NO_DAEMON = 1062, /* vspbusd could not be found, started or reached */
    VSPD_E_LIMIT = 1450,     /* the bus holds its maximum number of pairs */
    VSPD_E_TIMEOUT = 1460,   /* the daemon did not answer in time */
    VSPD_E_PROTOCOL = 1784   /* the daemon's answer could not be understood */
};

/* QueryBus request codes. */
#define VSPD_QUERY_LIST 1 /* list every port on the bus */
#define VSPD_QUERY_PORT 2 /* does one port exist? */

/*
 * Creates the pair portName / peerName: $VCOM_DIR/<portName> is the end applications
 * open, $VCOM_DIR/<peerName> the end a bridge opens. The pair is recorded and comes
 * back when the daemon restarts. Fails with VSPD_E_EXISTS when either name is taken.
 */
VSPDCTL_API int CreatePair(const char* portName, const char* peerName);

/*
 * Deletes the pair whose application end is portName. Refused with VSPD_E_BUSY while
 * another process has that end open; the peer end (held by a bridge) does not count
 * and is hung up.
 */
VSPDCTL_API int DeletePair(const char* portName);

/*
 * Answers a bus query. The request is little-endian 32-bit words:
 *   offset 0  size  (8 for VSPD_QUERY_LIST, 264 for VSPD_QUERY_PORT)
 *   offset 4  code
 *   offset 8  VSPD_QUERY_PORT only: the port name in UTF-16LE, at most 128 code units,
 *             NUL-terminated unless it fills all 256 bytes.
 * requestSize is the number of bytes readable at request.
 *
 * The reply is a chain of entries from the first byte of reply, each two 32-bit
 * words: nextOffset (bytes from this entry to the next; 0 ends the chain, and that
 * last entry carries no name) and nameOffset (bytes from this entry to its
 * NUL-terminated UTF-16LE name, 0 for none). VSPD_QUERY_LIST lists both ends of every
 * pair; VSPD_QUERY_PORT succeeds when the name is either end of a pair and then
 * replies with that one name. When replySize is too small, nothing is written and the
 * call fails with VSPD_E_BUFFER: double the buffer and call again.
 */
VSPDCTL_API int QueryBus(const void* request, uint32_t requestSize, void* reply,
                         uint32_t replySize);

/*
 * Fills *pid with the process id of the daemon serving the port directory (starting it
 * when none answers), as its own pid namespace numbers it. A caller that must know when
 * the daemon ends watches that process (pidfd_open(2)), then calls again.
 */
VSPDCTL_API int VspdDaemonProcess(int32_t* pid);

/* The calling thread's last error code (enum vspd_error). */
VSPDCTL_API uint32_t VspdLastError(void);

/* The calling thread's last error as text; valid until the thread's next call. */
VSPDCTL_API const char* VspdLastErrorMessage(void);

#ifdef __cplusplus
}
#endif

#endif /* VSPDCTL_H */
