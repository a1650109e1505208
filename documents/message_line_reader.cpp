/*
 * Fills a text or barcode message line, already built with its owner, from the children of its XML
 * element, converting each child's text with the krptUtil readers and decoders.
 */
#include "documents/message_line_reader.h"

#include "documents/krpt_util.h"

namespace zn {

void ReadTextMessageLine(const pugi::xml_node& aNode, kReceiptMessageTextLine& aLine, bool aWithEffects) {
    aLine.fValue = krptUtil::GetNodeValueAsString(aNode, "Value");
    aLine.fSize = krptUtil::GetNodeValueAsInteger(aNode, "Size");
    aLine.fAlignment = krptUtil::DecodeAlignment(krptUtil::GetNodeValueAsString(aNode, "Alignment"));
    if (aWithEffects) aLine.fEffects = krptUtil::DecodeEffects(krptUtil::GetNodeValueAsString(aNode, "Effects"));
}

void ReadBarcodeMessageLine(const pugi::xml_node& aNode, kReceiptMessageBarcodeLine& aLine) {
    aLine.fValue = krptUtil::GetNodeValueAsString(aNode, "Value");
    aLine.fBarcodeType = krptUtil::DecodeBarcodeType(krptUtil::GetNodeValueAsString(aNode, "Type"));
    aLine.fHRI = krptUtil::GetNodeValueAsBoolean(aNode, "HRI", true);
    const int32_t version = krptUtil::GetNodeValueAsInteger(aNode, "QRCodeMinVersion");
    // Any version below 1 is raised to 1: 0 or -3 become 1, while 5 stays 5.
    aLine.fQRCodeMinVersion = version < 1 ? 1 : version;
}

}  // namespace zn
