#include "frame/DFeXsLibXml2.h"

#include <algorithm>
#include <cctype>

namespace nv {

bool XmlDeclaraUTF8(const std::string& xml) {
    std::string ini = xml.substr(0, 50);
    std::transform(ini.begin(), ini.end(), ini.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto enc = ini.find("encoding");
    return enc != std::string::npos && ini.find("utf-8", enc) != std::string::npos;
}

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL& ssl) : TDFeSSLXmlSignClass(ssl) {}

}  // namespace nv
