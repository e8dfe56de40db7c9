/*
 * Builds one lookup item's text: the file name, then each further field in sending order, each
 * preceded by "<".
 */
#include "scanner/engine/lookup.h"

namespace engine {

std::string lookupitem(const LookupItem& item)
{
    std::string text = item.fileName;
    for (const std::string* field :
         {&item.company, &item.product, &item.version, &item.fileLength, &item.path, &item.digest, &item.osName}) {
        text += '<';
        text += *field;
    }
    // Source-tagged items grow from eight fields to ten.
    if (item.hasSource) {
        text += '<';
        text += item.sourceDetail;
        text += '<';
        text += item.sourceLetter;
    }
    return text;
}

}  // namespace engine
