#pragma once
// The vendor's addresses that the windows open: the support e-mail address
// and the web site are settings of the build (NORVANE_SUPPORT_EMAIL,
// NORVANE_WEB_SITE); the privacy page lies on the vendor web server.

#include <string>

namespace shell {

std::string supportAddress();
// "mailto:" and the support address: a new mail in the user's mail program.
std::string supportMailLink();
std::string webSite();
// "http://", the vendor host and "/priv.html".
std::string privacyPage();

}  // namespace shell
