/*
 * Maps the platform's Windows-style error codes to short English messages for display. Any code
 * not listed gets the generic "failed". Each returned view points at a string literal, so it stays
 * valid for the whole run of the program.
 */
#include "platform/errors.h"

namespace platform {

std::string_view errorText(std::int32_t code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return "done";
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_INVALID_HANDLE:
        return "invalid handle";
    case ERROR_INVALID_PARAMETER:
        return "invalid parameter";
    case ERROR_BAD_PATHNAME:
        return "bad path name";
    case ERROR_MORE_DATA:
        return "more data than the buffer holds";
    case ERROR_NO_MORE_ITEMS:
        return "no more items";
    case ERROR_BUSY:
        return "the registry store is busy: another program is changing it";
    case ERROR_BADKEY:
        return "the name is not allowed (longer than 255 characters for a key or 16383 for a value, a line "
               "break or a zero byte in it, or a key path deeper than 512 keys)";
    case ERROR_REGISTRY_CORRUPT:
        return "the registry store is damaged";
    case ERROR_KEY_DELETED:
        return "the key has been deleted";
    case ERROR_REGISTRY_IO_FAILED:
        return "the registry store cannot be read or written";
    default:
        return "failed";
    }
}

}  // namespace platform
