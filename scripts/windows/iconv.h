/* A small iconv for MinGW over the Win32 code-page functions: enough for freexl, which converts
   Excel's code pages and UTF-16LE to UTF-8. Conversions go to "UTF-8" only. */
#ifndef QHFB_ICONV_SHIM_H
#define QHFB_ICONV_SHIM_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef struct qhfb_iconv *iconv_t;
iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
#endif
