/* See iconv.h. Each call converts the whole input: freexl hands over complete strings. */
#include "iconv.h"
#include "localcharset.h"
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* The only state is the source code page, so a descriptor carries no shift state between calls. */
struct qhfb_iconv {
    UINT codePage; /* 1200 = UTF-16LE, read directly */
};

/* Case-insensitive, so "utf-8" and "UTF-8" both match. */
static int sameName(const char *a, const char *b)
{
    return _stricmp(a, b) == 0;
}

/* Only UTF-8 is accepted as the target. Source names are UTF-16LE, ASCII, MacRoman, UTF-8, or "CP"
   followed by a number; for example, "CP1252" gives code page 1252. */
iconv_t iconv_open(const char *tocode, const char *fromcode)
{
    UINT cp = 0;
    if (!sameName(tocode, "UTF-8")) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    if (sameName(fromcode, "UTF-16LE"))
        cp = 1200;
    else if (sameName(fromcode, "ASCII"))
        cp = 20127;
    else if (sameName(fromcode, "MacRoman"))
        cp = 10000;
    else if (sameName(fromcode, "UTF-8"))
        cp = CP_UTF8;
    else if ((fromcode[0] == 'C' || fromcode[0] == 'c') && (fromcode[1] == 'P' || fromcode[1] == 'p'))
        cp = (UINT)strtoul(fromcode + 2, NULL, 10);
    /* A "CP" name with no digits parses to 0 and is rejected here. UTF-16LE skips the
       IsValidCodePage check because it is read directly. */
    if (cp == 0 || (cp != 1200 && !IsValidCodePage(cp))) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    iconv_t cd = (iconv_t)malloc(sizeof(struct qhfb_iconv));
    if (!cd) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    cd->codePage = cp;
    return cd;
}

/* Converts all of the input in one step or nothing. On any error it returns (size_t)-1 with errno
   set and leaves all four pointers and counts unchanged. */
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft)
{
    if (!inbuf || !*inbuf || *inbytesleft == 0)
        return 0; /* reset or empty input: stateless conversions, nothing to do */
    const WCHAR *wide = NULL;
    WCHAR *owned = NULL;
    int wideLen = 0;
    if (cd->codePage == 1200) {
        /* UTF-16LE needs whole 2-byte units, so an odd byte count is refused. */
        if (*inbytesleft % 2 != 0) {
            errno = EINVAL;
            return (size_t)-1;
        }
        wide = (const WCHAR *)*inbuf;
        wideLen = (int)(*inbytesleft / 2);
    } else {
        /* The first call only measures. MB_ERR_INVALID_CHARS makes invalid input fail here with
           EILSEQ. */
        wideLen = MultiByteToWideChar(cd->codePage, MB_ERR_INVALID_CHARS, *inbuf, (int)*inbytesleft, NULL, 0);
        if (wideLen <= 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        owned = (WCHAR *)malloc(sizeof(WCHAR) * (size_t)wideLen);
        if (!owned) {
            errno = ENOMEM;
            return (size_t)-1;
        }
        MultiByteToWideChar(cd->codePage, 0, *inbuf, (int)*inbytesleft, owned, wideLen);
        wide = owned;
    }
    int need = WideCharToMultiByte(CP_UTF8, 0, wide, wideLen, NULL, 0, NULL, NULL);
    if (need <= 0) {
        free(owned);
        errno = EILSEQ;
        return (size_t)-1;
    }
    /* The whole result must fit, otherwise E2BIG is returned and nothing is written to the output. */
    if ((size_t)need > *outbytesleft) {
        free(owned);
        errno = E2BIG;
        return (size_t)-1;
    }
    WideCharToMultiByte(CP_UTF8, 0, wide, wideLen, *outbuf, need, NULL, NULL);
    free(owned);
    *inbuf += *inbytesleft;
    *inbytesleft = 0;
    *outbuf += need;
    *outbytesleft -= (size_t)need;
    /* Returns 0, meaning no characters were converted irreversibly. */
    return 0;
}

int iconv_close(iconv_t cd)
{
    free(cd);
    return 0;
}

/* The ANSI code page's name as iconv_open takes it. */
const char *locale_charset(void)
{
    /* A static buffer, rewritten on each call. The "CP<number>" form is the one iconv_open's CP
       branch accepts. */
    static char name[16];
    snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}
