/*
 * Supplies the Kermit engine with its packet, file and debug callbacks, and holds the state of one
 * transfer at a time in file-level variables. The caller sets the descriptor with
 * kermit_set_ttyfd, then kermit_init clears the engine's records and installs the callbacks. On a
 * receive, bytes go from the port through gInQueue into readpkt, on to the engine, and back
 * through writefile into a temporary file. closefile renames that file over the destination on
 * success; after a failure kermit_discard_partial removes what is left.
 */
#include "KermitIO.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
unsigned char i_buf[4096 + 8];
unsigned char o_buf[16384 + 8];
int errorrate = 0;
}

namespace {

constexpr int kInQueue = 10240;
constexpr long kFileInfoScan = 49152;

int gTtyFd = -1;
long gTimeoutMs = KERMIT_DEFAULT_TIMEOUT_MS;
// Bytes read ahead from the port. What follows the end of one packet stays here, and the next
// readpkt call starts with it.
unsigned char gInQueue[kInQueue + 16];
int gInPos = 0;
int gInCount = 0;
char dest_fname[128];
// The file being received: a temporary file beside the destination, renamed over it only when
// the transfer completes, so that a failed transfer never touches what is already there.
char gPartName[160];
FILE *gInFile = nullptr;
FILE *gOutFile = nullptr;
bool gDebug = false;
FILE *gDebugLog = nullptr;

void debugText(const char *label, const char *text)
{
    dodebug(DB_MSG, (unsigned char *)label, (unsigned char *)text, 0);
}

void debugNumber(const char *label, long n)
{
    dodebug(DB_LOG, (unsigned char *)label, nullptr, n);
}

// Opens a fresh temporary file in the destination's folder, with the permissions a plainly
// created file would have.
int openPartFile()
{
    // A temporary file left from an earlier open is closed and removed first, so at most one
    // exists at a time.
    if (gOutFile)
        fclose(gOutFile);
    gOutFile = nullptr;
    if (gPartName[0])
        unlink(gPartName);
    // The name always fits: dest_fname holds up to 127 characters, the suffix adds 11 and the null
    // one more, 139 of 160. A cut template would lose the six X that mkstemp requires at the end.
    snprintf(gPartName, sizeof gPartName, "%s.partXXXXXX", dest_fname);
    int fd = mkstemp(gPartName);
    if (fd < 0) {
        gPartName[0] = '\0';
        return -1;
    }
    // The mask can only be read by setting it, hence the two calls. mkstemp creates the file with
    // mode 0600; a mask of 022 turns it into 0644 here.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    gOutFile = fdopen(fd, "wb");
    if (!gOutFile) {
        // fdopen failed, so the descriptor still belongs to this function. After a success fclose
        // on gOutFile closes it.
        close(fd);
        unlink(gPartName);
        gPartName[0] = '\0';
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

// The answer points to a static buffer that the next successful call overwrites. closefile keeps
// gPartName set when it discards a file, so the name can still be reported here although the file
// is already gone; the second unlink then merely fails. After a completed rename the name is empty
// and the answer is null.
const char *kermit_discard_partial(void)
{
    static char removed[sizeof gPartName];
    if (gOutFile) {
        fclose(gOutFile);
        gOutFile = nullptr;
    }
    if (!gPartName[0])
        return nullptr;
    snprintf(removed, sizeof removed, "%s", gPartName);
    unlink(gPartName);
    gPartName[0] = '\0';
    return removed;
}

void kermit_set_timeout_ms(long ms)
{
    gTimeoutMs = ms > 0 ? ms : KERMIT_DEFAULT_TIMEOUT_MS;
}

void kermit_set_ttyfd(int fd)
{
    // Changing the descriptor also drops queued bytes, so leftovers of one session are never
    // parsed as packets of the next.
    gTtyFd = fd;
    gInPos = 0;
    gInCount = 0;
}

int kermit_init(struct k_data *k, struct k_response *r, const char *fileName)
{
    memset(k, 0, sizeof *k);
    memset(r, 0, sizeof *r);
    if (gDebug)
        dodebug(DB_OPN, (unsigned char *)"debug.log", nullptr, 0);
    snprintf(dest_fname, sizeof dest_fname, "%s", fileName ? fileName : "");
    // Only forgets the name and removes nothing, so an earlier partial file has to be discarded
    // before this call.
    gPartName[0] = '\0';
    // readpkt counts Ctrl-C bytes only while remote is set.
    k->remote = 1;
    k->xfermode = 1;
    // Binary mode makes readfile and writefile pass bytes unchanged, without line-end conversion.
    k->binary = 1;
    k->bct = 3;
    k->parity = 0;
    k->ikeep = 0;
    k->obuf = o_buf;
    k->obuflen = 16384;
    k->zinbuf = i_buf;
    k->zinlen = 4096;
    k->zincnt = 0;
    k->zinptr = nullptr;
    k->rxd = readpkt;
    k->txd = tx_data;
    k->ixd = inchk;
    k->openf = openfile;
    k->finfo = fileinfo;
    k->readf = readfile;
    k->writef = writefile;
    k->closef = closefile;
    k->dbf = dodebug;
    int status = kermit(K_INIT, k, 0, 0, const_cast<char *>(""), r);
    debugNumber("init status:", status);
    debugText("version:", k->version ? k->version : "");
    return status;
}

int devopen(char *)
{
    return 1;
}

int pktmode(short)
{
    return gTtyFd >= 0 ? 1 : 0;
}

int devsettings(char *)
{
    return gTtyFd >= 0 ? 1 : 0;
}

int devrestore(void)
{
    return 1;
}

int devclose(void)
{
    // Only forgets the descriptor. The port stays open and belongs to whoever passed it to
    // kermit_set_ttyfd.
    gTtyFd = -1;
    return 1;
}

int inchk(struct k_data *)
{
    if (gTtyFd < 0)
        return 0;
    int n = 0;
    if (ioctl(gTtyFd, FIONREAD, &n) < 0)
        return 0;
    return n;
}

// Answers the packet's length without its start and end bytes, 0 for a time-out or an overlong
// packet, and -1 for a fatal error or three Ctrl-C in a row. The length argument is ignored:
// k->r_maxlen is the limit, and p needs one byte more for the null.
int readpkt(struct k_data *k, unsigned char *p, int)
{
    if (gTtyFd < 0 || !p || !k) {
        debugText("readpkt FAIL", "");
        return -1;
    }
    int n = 0;
    bool inPacket = false;
    int emptyReads = 0;
    int ctrlC = 0;
    // The time-out counts from the start of the wait for this packet, not from the last byte:
    // bytes that make no packet (a host that went back to polling, line noise) never extend
    // it, so the engine, which counts time-outs and bad packets since the last good one, gives
    // up in a bounded time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gTimeoutMs);
    for (;;) {
        // The deadline is checked only when the queue is empty, so bytes already received are
        // still parsed after it has passed.
        if (gInCount == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                fprintf(stderr, "Kermit timeout: nothing received for %g seconds.\n",
                        static_cast<double>(gTimeoutMs) / 1000.0);
                return 0;
            }
            // The port must be set up so that an idle read returns 0 after a short time. A read
            // that blocks would hold up the deadline check, and EAGAIN from a non-blocking
            // descriptor would count as fatal.
            ssize_t got = read(gTtyFd, gInQueue, kInQueue);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            if (got == 0) {
                ++emptyReads;
                if (emptyReads % 10 == 0 && gDebug) {
                    char note[48];
                    snprintf(note, sizeof note, "gotNothingCount = %d", emptyReads);
                    dodebug(DB_PKT, (unsigned char *)note, nullptr, 0);
                }
                usleep(10 * 1000);
                continue;
            }
            emptyReads = 0;
            gInPos = 0;
            gInCount = static_cast<int>(got);
        }
        unsigned char c = gInQueue[gInPos++];
        --gInCount;
        if (k->remote) {
            if (c == 3) {
                // The three must follow each other directly: any other byte resets the count, and
                // so does a new call.
                if (++ctrlC >= 3) {
                    debugText("readpkt ^C^C^C", "");
                    return -1;
                }
            } else {
                ctrlC = 0;
            }
        }
        if (!inPacket) {
            if (c == k->r_soh) {
                inPacket = true;
                n = 0;
            }
            continue;
        }
        if (c == k->r_soh)
            continue;
        // A line feed ends a packet too, besides the end byte the engine has set.
        if (c == k->r_eom || c == '\n') {
            p[n] = 0;
            debugText("RPKT", reinterpret_cast<char *>(p));
            return n;
        }
        // Too long for the engine's limit. The rest of this packet is skipped by the next call,
        // which ignores everything up to a start byte.
        if (n >= k->r_maxlen)
            return 0;
        p[n++] = c;
    }
}

int tx_data(struct k_data *, unsigned char *p, int n)
{
    int left = n;
    // A short write continues with the remaining bytes, but after ten writes any remainder counts
    // as a failure, so a stuck port cannot keep the loop running.
    for (int calls = 0; left > 0; ++calls) {
        ssize_t w = (calls < 10 && gTtyFd >= 0) ? write(gTtyFd, p, static_cast<size_t>(left)) : -1;
        if (w < 0) {
            perror("write() failed ");
            return -1;
        }
        p += w;
        left -= static_cast<int>(w);
    }
    return 0;
}

int openfile(struct k_data *k, unsigned char *s, int mode)
{
    switch (mode) {
    case K_FREAD:
        if (gInFile)
            fclose(gInFile);
        gInFile = fopen(reinterpret_cast<char *>(s), "rb");
        if (!gInFile)
            return -1;
        // Makes the first readfile call fill the buffer from the new file.
        k->zincnt = 0;
        return 0;
    case K_FWRITE:
        // Always the configured destination, whatever name the sender gave.
        return openPartFile();
    default:
        return -1;
    }
}

unsigned long fileinfo(struct k_data *, unsigned char *filename, unsigned char *buf, int buflen,
                       short *type, short mode)
{
    // The date text is 17 characters long and needs an eighteenth byte for the null.
    if (!buf || buflen <= 17)
        return static_cast<unsigned long>(-1);
    struct stat st;
    if (stat(reinterpret_cast<char *>(filename), &st) != 0)
        return static_cast<unsigned long>(-1);
    struct tm tmv;
    localtime_r(&st.st_mtime, &tmv);
    snprintf(reinterpret_cast<char *>(buf), static_cast<size_t>(buflen),
             "%04d%02d%02d %02d:%02d:%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
             tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    if (mode == 0 && type) {
        FILE *f = fopen(reinterpret_cast<char *>(filename), "rb");
        if (!f)
            return static_cast<unsigned long>(-1);
        short kind = mode;
        unsigned char piece[1024];
        long scanned = 0;
        size_t got;
        // Looks at no more than 48 pieces of 1024 bytes and stops at the first one with a byte
        // that is not plain text. The type becomes 1 for bytes from 127 up, so also for UTF-8
        // accents, and for control characters other than tab, line feed, form feed and carriage
        // return; otherwise 0.
        while (kind == mode && scanned < kFileInfoScan && (got = fread(piece, 1, sizeof piece, f)) > 0) {
            for (size_t i = 0; i < got; ++i) {
                unsigned char c = piece[i];
                if (c >= 127 || (c < 32 && c != 9 && c != 10 && c != 12 && c != 13)) {
                    kind = 1;
                    break;
                }
            }
            scanned += static_cast<long>(got);
        }
        fclose(f);
        *type = kind;
    }
    return static_cast<unsigned long>(st.st_size);
}

int readfile(struct k_data *k)
{
    if (!gInFile) {
        debugText("readfile ZINPTR NOT SET\n", "");
        return -1;
    }
    if (k->zincnt < 1) {
        if (k->binary) {
            k->zincnt = static_cast<int>(fread(k->zinbuf, 1, static_cast<size_t>(k->zinlen), gInFile));
        } else {
            int n = 0;
            int c;
            // Stops two short of the buffer's end because a line feed may store two bytes in one
            // pass.
            while (n < k->zinlen - 2 && (c = getc(gInFile)) != EOF) {
                if (c == '\n')
                    k->zinbuf[n++] = '\r';
                k->zinbuf[n++] = static_cast<unsigned char>(c);
            }
            k->zincnt = n;
        }
        if (k->zincnt < 1)
            return -1;
        k->zinptr = k->zinbuf;
    }
    // Hands out one byte per call from the buffer. After a full refill of 4096 the first call
    // leaves zincnt at 4095; the refill happens once it reaches 0.
    --k->zincnt;
    return *k->zinptr++;
}

int writefile(struct k_data *k, unsigned char *s, int n)
{
    if (!gOutFile || n < 0)
        return -1;
    if (k->binary) {
        if (fwrite(s, 1, static_cast<size_t>(n), gOutFile) != static_cast<size_t>(n)) {
            perror("fwrite() failed ");
            return -1;
        }
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        // Text mode drops every carriage return, not only those before a line feed.
        if (s[i] == '\r')
            continue;
        if (putc(s[i], gOutFile) == EOF) {
            perror("fwrite() failed at point 2");
            return -1;
        }
    }
    return 0;
}

int closefile(struct k_data *, unsigned char c, int mode)
{
    switch (mode) {
    case K_FREAD: {
        int rc = gInFile ? fclose(gInFile) : 0;
        gInFile = nullptr;
        return rc == 0 ? 0 : -1;
    }
    case K_FWRITE:
    case K_FABORT: {
        // fwrite only fills a buffer, so a full disk may show up first in fclose. A failed close
        // is therefore treated as an incomplete file below.
        int rc = gOutFile ? fclose(gOutFile) : 0;
        gOutFile = nullptr;
        // A discarded file is the one written here, never a file the sender names; an
        // incomplete file never replaces the destination, whatever the keep setting says.
        if (c == 'D' || mode == K_FABORT || rc != 0) {
            if (gPartName[0])
                unlink(gPartName);
            return rc == 0 ? 0 : -1;
        }
        if (gPartName[0] && rename(gPartName, dest_fname) != 0) {
            perror("rename() of the received file failed ");
            unlink(gPartName);
            return -1;
        }
        // The file now carries its final name; clearing this one keeps a later discard from
        // reporting a partial file.
        gPartName[0] = '\0';
        return 0;
    }
    default:
        return -1;
    }
}

void dodebug(int fc, unsigned char *label, unsigned char *sval, long nval)
{
    const char *l = reinterpret_cast<const char *>(label);
    const char *t = reinterpret_cast<const char *>(sval);
    if (fc == DB_OPN) {
        if (gDebugLog && gDebugLog != stderr)
            fclose(gDebugLog);
        gDebugLog = fopen((l && *l) ? l : "debug.log", "w");
        if (!gDebugLog)
            gDebugLog = stderr;
        // Unbuffered, so the last lines are in the log even if the process dies.
        setvbuf(gDebugLog, nullptr, _IONBF, 0);
        gDebug = true;
        fprintf(gDebugLog, "DEBUG LOG OPEN\n");
        return;
    }
    if (!gDebug || !gDebugLog)
        return;
    switch (fc) {
    case DB_MSG:
    case DB_LOG:
        if (t)
            fprintf(gDebugLog, "%s[%s]\n", l ? l : "", t);
        else
            fprintf(gDebugLog, "%s=%ld\n", l ? l : "", nval);
        break;
    case DB_PKT:
        fprintf(gDebugLog, "%s\n", l ? l : "");
        break;
    case DB_CHR:
        fprintf(gDebugLog, "%s=[%c]\n", l ? l : "", static_cast<char>(nval));
        break;
    case DB_CLS:
        if (gDebugLog != stderr)
            fclose(gDebugLog);
        gDebugLog = nullptr;
        gDebug = false;
        break;
    default:
        break;
    }
}

int xerror(void)
{
    if (errorrate == 0)
        return 0;
    // errorrate is a percentage: with 5, the remainders 0 to 4 out of 100 report an error, and
    // from 100 up every call does.
    if (rand() % 100 < errorrate) {
        debugText("RANDOM", "ERROR");
        return 1;
    }
    return 0;
}

} // extern "C"
