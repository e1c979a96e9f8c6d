#pragma once
// What is read out of an X.509 certificate into TDadosCertificado.
#include <openssl/x509.h>

#include <string>

#include "frame/DFeSSL.h"

namespace nv {

// Fills every field except TipoChave (left as it is).
void LerDadosX509(X509* cert, TDadosCertificado& dados);

std::string SerieX509(const X509* cert);      // big-endian bytes, upper-case hex
std::string NomeX509(const X509_NAME* nome);  // "C=BR, O=..., CN=..." in stored order
std::string ValorCN(const X509_NAME* nome);   // first CN, UTF-8; "" when none
std::string DerBase64X509(X509* cert);
TDataHora VencimentoX509(const X509* cert);  // end of validity in local time
TDataHora ParaHoraLocal(const ASN1_TIME* t);

// Rules on the CN value of the holder and of the issuer.
std::string NomeTitularDeCN(const std::string& cn);  // up to ":" (else "," else the end)
std::string NomeEmissorDeCN(const std::string& cn);  // up to "RFB" (else "," else the end), trimmed
// The 14 characters after the first ":", digits only, when they form a valid CNPJ or CPF.
std::string DocumentoDeCN(const std::string& cn);
// The holder's CNPJ/CPF: from the CN, then from the ICP-Brasil other names of the SAN.
std::string DocumentoTitularX509(X509* cert);
// Value of an other-name entry of the SAN (without a leading OCTET STRING header), or "".
std::string OutroNomeSAN(X509* cert, const char* oid);

// Texts that a human can read; trimming as Pascal's Trim does (everything <= ' ').
std::string Aparar(const std::string& s);
std::string ParaHexMaiusculo(const unsigned char* dados, size_t tamanho);

}  // namespace nv
