// Receive-only Kermit protocol engine. The caller owns the serial port and the files: it
// fills a k_data with settings, buffers and I/O callbacks, initialises it with K_INIT, then
// hands every received packet (or a time-out, length 0) to kermit(K_RUN, ...).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Actions.
#define K_INIT 0
#define K_RUN 1

// Results of kermit().
#define KX_OK 0     // go on
#define KX_DONE 3   // transfer finished
#define KX_ERROR -1 // transfer failed

#define K_PKTLEN 4096       // longest packet accepted, bytes between start and end character
#define K_WSLOTS 4          // receive buffers
#define K_FILENAME 256      // longest file name kept from the sender
#define K_RETRY 5           // bad packets or time-outs in a row before giving up
#define K_SOH 1             // packet start character
#define K_EOM 13            // packet end character we ask the sender for

// Debug log entry types handed to the debug callback.
#define DB_OPN 1 // open the log named by label
#define DB_MSG 2 // label and text, or label and number
#define DB_PKT 3 // label only
#define DB_CHR 4 // label and the number as a character
#define DB_LOG 5 // as DB_MSG
#define DB_CLS 6 // close the log

// openf modes / closef modes.
#define K_FREAD 1
#define K_FWRITE 2
#define K_FABORT 3

struct k_data;

typedef int (*k_rxd_t)(struct k_data *, unsigned char *buf, int len);
typedef int (*k_txd_t)(struct k_data *, unsigned char *buf, int len);
typedef int (*k_ixd_t)(struct k_data *);
typedef int (*k_openf_t)(struct k_data *, unsigned char *name, int mode);
typedef unsigned long (*k_finfo_t)(struct k_data *, unsigned char *name, unsigned char *buf,
                                   int buflen, short *kind, short mode);
typedef int (*k_readf_t)(struct k_data *);
typedef int (*k_writef_t)(struct k_data *, unsigned char *data, int len);
typedef int (*k_closef_t)(struct k_data *, unsigned char code, int mode);
typedef void (*k_dbf_t)(int type, unsigned char *label, unsigned char *text, long number);

struct k_slot {
    unsigned char buf[K_PKTLEN + 8];
    int used;
};

struct k_data {
    // Settings the caller fills before K_INIT.
    short remote;   // 1: the port is the link itself; the packet reader honours ^C^C^C
    short xfermode; // 1: the transfer mode is the caller's (binary below), not the sender's
    short binary;   // 1: file data is written as received
    short bct;      // best block check this side offers (1 to 3)
    short parity;   // 0: 8-bit clean line
    short ikeep;    // 1: keep incompletely received files
    unsigned char *obuf; // decoded file data collects here before writef
    int obuflen;
    unsigned char *zinbuf; // file input buffer (sending side, used by readf)
    int zinlen;
    int zincnt;
    unsigned char *zinptr;
    k_rxd_t rxd;
    k_txd_t txd;
    k_ixd_t ixd;
    k_openf_t openf;
    k_finfo_t finfo;
    k_readf_t readf;
    k_writef_t writef;
    k_closef_t closef;
    k_dbf_t dbf;

    // Protocol state, set by K_INIT and the negotiation.
    const char *version;
    unsigned char r_soh;   // start character of received packets
    unsigned char r_eom;   // end character of received packets
    unsigned char s_soh;   // start character of sent packets
    unsigned char s_eom;   // end character of sent packets (the sender asks for it)
    int r_maxlen;          // longest packet we accept
    int npad;              // padding the sender asks for before each packet
    unsigned char padc;
    unsigned char ctlq;    // control prefix the sender uses
    unsigned char ebq;     // 8th-bit prefix, when ebqflg
    unsigned char rptq;    // repeat prefix, when rptflg
    short ebqflg;
    short rptflg;
    short bctu;            // block check in use
    short longpkts;        // sender may send long packets
    short attributes;      // attribute packets agreed
    int state;
    int rseq;              // sequence number expected next
    int retries;
    unsigned char lastpkt[128]; // last packet sent, for retransmission
    int lastlen;
    short fileopen;
    unsigned char filename[K_FILENAME]; // name given by the sender (information only)
    long size;             // announced size, -1 when unknown
    long sofar;            // bytes written so far
    struct k_slot rslots[K_WSLOTS];
};

struct k_response {
    int status;
    unsigned char filename[K_FILENAME];
    long filesize;
    long sofar;
};

int kermit(short action, struct k_data *k, short slot, int len, char *msg, struct k_response *r);
unsigned char *getrslot(struct k_data *k, short *slot);
void freerslot(struct k_data *k, short slot);

// Block checks over a run of bytes, as the characters that go on the wire.
void kermitCheck1(const unsigned char *p, int n, unsigned char out[1]);
void kermitCheck2(const unsigned char *p, int n, unsigned char out[2]);
void kermitCheck3(const unsigned char *p, int n, unsigned char out[3]);

#ifdef __cplusplus
}
#endif
