/*
 * Turns a parsed X.509 certificate into the text and date fields of TDadosCertificado.
 * LerDadosX509 drives the rest: it reads the subject and issuer names, gets display names from
 * their CN values, and hands the certificate to small converters for serial number, expiry and
 * Base64 form. The holder's tax number is looked for first in the CN and then in the ICP-Brasil
 * entries of the subject alternative name. A value that is absent comes back as an empty string or
 * TDataHora::Zero(), so the remaining fields are still filled.
 */
#include "frame/DadosX509.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

#include "frame/Base64.h"
#include "frame/DocumentoFiscal.h"

namespace nv {

namespace {

constexpr const char* kOidCNPJ = "2.16.76.1.3.3";     // ICP-Brasil: company's CNPJ
constexpr const char* kOidDadosPF = "2.16.76.1.3.1";  // birth date, CPF, ...

struct LiberaBIO {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct LiberaNomes {
    void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
};

// Converts whatever ASN.1 string type the certificate used to UTF-8. OpenSSL allocates the buffer,
// which is copied and then released with OPENSSL_free; a negative length means failure and leaves
// nothing to free.
std::string TextoAsn1(const ASN1_STRING* s) {
    if (!s) return {};
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0) return {};
    std::string r(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
    OPENSSL_free(utf8);
    return r;
}

}  // namespace

std::string Aparar(const std::string& s) {
    // Bytes are compared as unsigned char because those of accented UTF-8 letters would be
    // negative in a signed char and be trimmed as blanks. A text of blanks ends with ini == fim
    // and gives "".
    size_t ini = 0, fim = s.size();
    while (ini < fim && static_cast<unsigned char>(s[ini]) <= ' ') ++ini;
    while (fim > ini && static_cast<unsigned char>(s[fim - 1]) <= ' ') --fim;
    return s.substr(ini, fim - ini);
}

std::string ParaHexMaiusculo(const unsigned char* dados, size_t tamanho) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(tamanho * 2);
    for (size_t i = 0; i < tamanho; ++i) {
        r += kHex[dados[i] >> 4];
        r += kHex[dados[i] & 15];
    }
    return r;
}

std::string SerieX509(const X509* cert) {
    const ASN1_INTEGER* serie = X509_get0_serialNumber(cert);
    if (!serie) return {};
    return ParaHexMaiusculo(ASN1_STRING_get0_data(serie),
                            static_cast<size_t>(ASN1_STRING_length(serie)));
}

std::string NomeX509(const X509_NAME* nome) {
    if (!nome) return {};
    std::unique_ptr<BIO, LiberaBIO> bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    // RFC 2253 escaping without reversing the order and with UTF-8 kept as it is.
    const unsigned long flags = (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) |
                                XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | XN_FLAG_DUMP_UNKNOWN_FIELDS;
    if (X509_NAME_print_ex(bio.get(), nome, 0, flags) < 0) return {};
    char* p = nullptr;
    // p points into the BIO's own buffer, so the text is copied before bio is released on return.
    long n = BIO_get_mem_data(bio.get(), &p);
    return n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::string ValorCN(const X509_NAME* nome) {
    if (!nome) return {};
    int i = X509_NAME_get_index_by_NID(nome, NID_commonName, -1);
    if (i < 0) return {};
    return TextoAsn1(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i)));
}

std::string DerBase64X509(X509* cert) {
    unsigned char* der = nullptr;
    int n = i2d_X509(cert, &der);
    if (n <= 0) return {};
    std::string r =
        CodificarBase64(std::string_view(reinterpret_cast<char*>(der), static_cast<size_t>(n)));
    OPENSSL_free(der);
    return r;
}

TDataHora ParaHoraLocal(const ASN1_TIME* t) {
    std::tm utc{};
    if (!t || ASN1_TIME_to_tm(t, &utc) != 1) return TDataHora::Zero();
    // ASN1_TIME is in UTC: timegm reads the broken-down time as such, where mktime would take it
    // for local time. localtime_r then applies the system's time zone.
    std::time_t segundos = timegm(&utc);
    std::tm local{};
    if (!localtime_r(&segundos, &local)) return TDataHora::Zero();
    return TDataHora{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

TDataHora VencimentoX509(const X509* cert) {
    return ParaHoraLocal(X509_get0_notAfter(cert));
}

std::string NomeTitularDeCN(const std::string& cn) {
    size_t fim = cn.find(':');
    if (fim == std::string::npos) fim = cn.find(',');
    return cn.substr(0, fim);
}

std::string NomeEmissorDeCN(const std::string& cn) {
    size_t fim = cn.find("RFB");
    if (fim == std::string::npos) fim = cn.find(',');
    return Aparar(cn.substr(0, fim));
}

std::string DocumentoDeCN(const std::string& cn) {
    size_t p = cn.find(':');
    if (p == std::string::npos) return {};
    // Fourteen characters cover a CNPJ, and substr simply stops at the end of a shorter text:
    // "FULANO:12345678909" gives 11 digits, which ValidarCPF then accepts.
    std::string doc = SomenteNumeros(cn.substr(p + 1, 14));
    return ValidarCNPJ(doc) || ValidarCPF(doc) ? doc : std::string();
}

std::string OutroNomeSAN(X509* cert, const char* oid) {
    // X509_get_ext_d2i returns a decoded copy owned by the caller, hence the deleter; gn and valor
    // point into it, so the text is copied out before returning.
    std::unique_ptr<GENERAL_NAMES, LiberaNomes> nomes(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    if (!nomes) return {};
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
        const GENERAL_NAME* gn = sk_GENERAL_NAME_value(nomes.get(), i);
        if (!gn || gn->type != GEN_OTHERNAME || !gn->d.otherName) continue;
        char texto[80];
        // The final 1 asks for the dotted number instead of a name, so OIDs that OpenSSL has no
        // name for match as well.
        if (OBJ_obj2txt(texto, sizeof texto, gn->d.otherName->type_id, 1) <= 0) continue;
        if (std::string_view(texto) != oid) continue;
        const ASN1_TYPE* valor = gn->d.otherName->value;
        // These types keep no ASN1_STRING in the value union, so reading asn1_string from them
        // would use the wrong member.
        if (!valor || valor->type == V_ASN1_BOOLEAN || valor->type == V_ASN1_NULL ||
            valor->type == V_ASN1_OBJECT || !valor->value.asn1_string)
            continue;
        const ASN1_STRING* s = valor->value.asn1_string;
        std::string bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                          static_cast<size_t>(ASN1_STRING_length(s)));
        // Some issuers wrap the text in one more OCTET STRING.
        if (bytes.size() >= 2 && bytes[0] == 0x04 &&
            static_cast<unsigned char>(bytes[1]) == bytes.size() - 2)
            bytes.erase(0, 2);
        return Aparar(bytes);
    }
    return {};
}

std::string DocumentoTitularX509(X509* cert) {
    std::string doc = DocumentoDeCN(ValorCN(X509_get_subject_name(cert)));
    if (doc.empty()) doc = OutroNomeSAN(cert, kOidCNPJ).substr(0, 14);
    if (doc.empty()) {
        std::string pf = OutroNomeSAN(cert, kOidDadosPF);
        // The birth date fills the first 8 characters and the CPF the next 11, positions 8 to 18.
        // The size test also keeps substr from throwing on a short text.
        if (pf.size() > 8) doc = pf.substr(8, 11);
    }
    return doc;
}

void LerDadosX509(X509* cert, TDadosCertificado& dados) {
    dados.Serie = SerieX509(cert);

    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The digest covers the DER form of the whole certificate and gives 40 hex digits; a failure
    // leaves the field empty.
    dados.HashSHA1 = X509_digest(cert, EVP_sha1(), md, &n) == 1 ? ParaHexMaiusculo(md, n) : "";

    const X509_NAME* titular = X509_get_subject_name(cert);
    const X509_NAME* emissor = X509_get_issuer_name(cert);
    dados.Titular = NomeX509(titular);
    dados.NomeTitular = NomeTitularDeCN(ValorCN(titular));
    dados.DocumentoTitular = DocumentoTitularX509(cert);
    dados.Vencimento = VencimentoX509(cert);
    dados.Emissor = NomeX509(emissor);
    dados.NomeEmissor = NomeEmissorDeCN(ValorCN(emissor));
    dados.CertificadoBase64 = DerBase64X509(cert);
}

}  // namespace nv
