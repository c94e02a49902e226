/*
 * Builds the real backends, naming the application after the executable's file name, then applies
 * the process workarounds to the toolkit.
 */
#include "platform/gtk/GtkPlatform.h"

namespace qvz::gtk {

namespace {
// Keeps what follows the last slash, or the whole path if there is none: "/a/b" gives "b".
std::string fileName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}

// m_files is declared before m_application, so it is already built when its path is read here.
GtkPlatform::GtkPlatform()
    : m_application(fileName(m_files.executablePath()))
{
    m_workarounds.applyToToolkit();
}

}
