/* The module's version block, string table and type library name: one source for the
 * Windows resource script and for the resource table the module carries elsewhere. */
#ifndef TBD_VERSION_INFO_H
#define TBD_VERSION_INFO_H

#define TBD_VERSION_NUMBERS 1, 0, 0, 1
#define TBD_FILE_DESCRIPTION "TarvoskBMPDithering DLL"
#define TBD_FILE_VERSION "1, 0, 0, 1"
#define TBD_INTERNAL_NAME "TarvoskBMPDithering"
#define TBD_ORIGINAL_FILENAME "TarvoskBMPDithering.DLL"
#define TBD_PRODUCT_NAME "TarvoskBMPDithering Dynamic Link Library"
#define TBD_PRODUCT_VERSION "1, 0, 0, 1"
#define TBD_COMPANY_NAME ""
#define TBD_LEGAL_TRADEMARKS ""
#define TBD_OLE_SELF_REGISTER ""
#define TBD_STRING_BLOCK "040904B0" /* U.S. English, Unicode */

#define TBD_IDS_SOCKETS_INIT_FAILED 101
#define TBD_STR_SOCKETS_INIT_FAILED "Windows sockets initialization failed."

#define TBD_TYPELIB_ID 1
#define TBD_TYPELIB_NAME "TarvoskBMPDithering"

#endif
