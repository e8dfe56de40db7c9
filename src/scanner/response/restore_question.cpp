/*
 * Builds the keep-both question: two window texts around the path, each on its own line, and two
 * answer captions.
 */
#include "scanner/response/restore_question.h"

#include "scanner/shell/language_keys.h"

namespace response {

RestoreQuestion restoreQuestion(std::string_view path)
{
    return {shell::windowTextOrEnglish("230") + "\n" + std::string(path) + "\n" + shell::windowTextOrEnglish("231"),
            shell::windowTextOrEnglish("232"), shell::windowTextOrEnglish("233")};
}

}  // namespace response
