/*
 * Gives the vendor addresses the windows open: two come from build-time macros, and the privacy
 * page is built from the vendor host at each call.
 */
#include "scanner/shell/vendor_links.h"

#include "platform/vendor_host.h"

namespace shell {

std::string supportAddress()
{
    return NORVANE_BUILD_SUPPORT_EMAIL;
}

std::string supportMailLink()
{
    return "mailto:" + supportAddress();
}

std::string webSite()
{
    return NORVANE_BUILD_WEB_SITE;
}

std::string privacyPage()
{
    return "http://" + platform::vendorHost() + "/priv.html";
}

}  // namespace shell
