/* A host as a package user writes it: it loads the installed library by its
 * plain name, sells one coffee and closes the day.
 *   ./host http://127.0.0.1:40123 */
#include <stdio.h>
#include <string.h>

#include "znrp/znrp_utf8.h"

#define DRIVER "<Driver>ZNRP_EPSFPXML_20</Driver><LogId>till01</LogId>" \
               "<Connection><Type>http</Type><URL>%s</URL></Connection>"

static const char* kSale =
    "<Receipt><Type>sale</Type><Lines><ProductSale><Description>CAFFE</Description>"
    "<Quantity>1</Quantity><Department>1</Department><TaxCode>2200</TaxCode>"
    "<Price>1.20</Price><Amount>1.20</Amount></ProductSale></Lines><Taxes/>"
    "<Payments><Payment><Type>cash</Type><Description>CONTANTI</Description>"
    "<Amount>1.20</Amount></Payment></Payments></Receipt>";

static const char* kClosing = "<ZReport><StoreCode>001</StoreCode><TillCode>01</TillCode></ZReport>";

/* Calls NAME on device HANDLE with BODY: -1 when it failed, else the number
 * after TAG in the answer (0 without one). */
static int call(ZnrpLibrary* lib, const char* name, int handle, const char* url, const char* body, const char* tag) {
    char request[2048];
    ZnrpAnswer answer;
    const char* found;
    int number = -1;
    snprintf(request, sizeof request, "<Request><Handle>%d</Handle>" DRIVER "%s</Request>", handle, url, body);
    if (znrp_call(lib, name, request, &answer) != 0) return -1;
    printf("%s: %d %s\n", name, answer.result, answer.result == 0 ? "" : answer.error);
    if (answer.result == 0) {
        found = strstr(answer.output, tag);
        number = found != NULL ? atoi(found + strlen(tag)) : 0;
    }
    znrp_answer_free(&answer);
    return number;
}

int main(int argc, char** argv) {
    ZnrpLibrary lib;
    int handle;
    int receipt = -1;
    int closed = -1;
    if (argc != 2) return 2;
    if (znrp_load(&lib, "libZNRP_EPSFPXML_20.so") != 0) {
        fprintf(stderr, "%s\n", lib.error);
        return 2;
    }
    handle = call(&lib, "OPEN", 0, argv[1], "", "<Handle>");
    if (handle > 0) {
        receipt = call(&lib, "PRINTFR", handle, argv[1], kSale, "<ReceiptNumber>");
        closed = call(&lib, "PRINTZR", handle, argv[1], kClosing, "<DayReceiptsNumber>");
        call(&lib, "CLOSE", handle, argv[1], "", "<Error>");
    }
    znrp_unload(&lib);
    printf("receipt %d, receipts in the closing %d\n", receipt, closed);
    return receipt > 0 && closed == 1 ? 0 : 1;
}
