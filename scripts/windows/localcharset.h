/* locale_charset for MinGW (see iconv.c): freexl includes this header on Windows. */
#ifndef QHFB_LOCALCHARSET_SHIM_H
#define QHFB_LOCALCHARSET_SHIM_H
#ifdef __cplusplus
extern "C" {
#endif
const char *locale_charset(void);
#ifdef __cplusplus
}
#endif
#endif
