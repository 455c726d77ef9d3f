// The page's one game and its shell, shared by the handlers its script calls
// and, in the test page, by the tests' hooks.
#pragma once

#include "web/page.h"
#include "web/web_shell.h"

namespace knl::web {

WebShell& TheShell();
Page& ThePage();

}  // namespace knl::web
