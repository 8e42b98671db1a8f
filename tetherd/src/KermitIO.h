// I/O functions that tetherd supplies to the Kermit engine: the serial port, the destination
// file and a debug log. The engine reaches them through the callbacks kermit_init installs.
#pragma once

#include "kermit/kermit.h"

extern "C" {

extern unsigned char i_buf[4096 + 8];
extern unsigned char o_buf[16384 + 8];
extern int errorrate;

// How long readpkt waits for one packet before it reports a time-out (length 0) to the engine.
#define KERMIT_DEFAULT_TIMEOUT_MS 10000L

int kermit_init(struct k_data *k, struct k_response *r, const char *fileName);
void kermit_set_ttyfd(int fd);
// The packet wait of readpkt; 0 or less: the default.
void kermit_set_timeout_ms(long ms);
// Closes and removes the temporary file of an unfinished receive; answers its name, or null
// when no partial file was left. The destination itself is never touched.
const char *kermit_discard_partial(void);

int devopen(char *device);
int pktmode(short on);
int devsettings(char *settings);
int devrestore(void);
int devclose(void);
int inchk(struct k_data *k);
int readpkt(struct k_data *k, unsigned char *p, int len);
int tx_data(struct k_data *k, unsigned char *p, int n);
int openfile(struct k_data *k, unsigned char *s, int mode);
unsigned long fileinfo(struct k_data *k, unsigned char *filename, unsigned char *buf, int buflen,
                       short *type, short mode);
int readfile(struct k_data *k);
int writefile(struct k_data *k, unsigned char *s, int n);
int closefile(struct k_data *k, unsigned char c, int mode);
void dodebug(int fc, unsigned char *label, unsigned char *sval, long nval);
int xerror(void);

}
