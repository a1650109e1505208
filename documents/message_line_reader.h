#pragma once

#include <pugixml.hpp>

#include "documents/receipt_messages.h"

namespace zn {

// Children of one message element, in the order the schema reads them.
// Text: Value, Size, Alignment (required), then Effects when asked for.
void ReadTextMessageLine(const pugi::xml_node& aNode, kReceiptMessageTextLine& aLine, bool aWithEffects);
// Barcode: Value, Type (required), HRI (default true), QRCodeMinVersion (at least 1).
void ReadBarcodeMessageLine(const pugi::xml_node& aNode, kReceiptMessageBarcodeLine& aLine);

}  // namespace zn
