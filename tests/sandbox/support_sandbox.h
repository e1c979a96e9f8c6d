#pragma once
// Test support of the sandbox: the server started in-process on a free port, curl as the
// client, xmlsec1 to sign the event fixtures and to check the returns' signatures,
// xmllint with the official XSDs to judge every answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/Sandbox.h"

namespace teste {

std::string Pki(const std::string& arquivo);
std::string Schemas();
std::string LerArquivo(const std::string& caminho);
void GravarArquivo(const std::string& caminho, const std::string& texto);

struct TSaida {
    int rc = -1;
    std::string texto;  // stdout and stderr together
};
TSaida Executar(const std::string& comando);

class TPastaTemp {
  public:
    TPastaTemp();
    ~TPastaTemp();
    const std::filesystem::path& Caminho() const { return FCaminho; }
    std::string Arquivo(const std::string& nome) const { return (FCaminho / nome).string(); }

  private:
    std::filesystem::path FCaminho;
};

// Who signs an event fixture: PEM key and certificate, or a PKCS#12 file with password.
struct TAssinante {
    std::string Chave, Certificado, Pfx, Senha;
};
TAssinante AssinanteEcnpj();
// A CA outside the configured ones, with a client certificate for 11222333000181,
// created once per process with openssl.
struct TOutraAc {
    std::string Ca, Certificado, Chave;
};
const TOutraAc& OutraAc();

// Event template of tests/sandbox/data (evtInfoContri, evtServTom, evtServPrest, evtCPRB,
// evtRetPF, evtFechaEvPer, evtReabreEvPer, evtFech, evtExclusao) with its Id, contributor
// and period filled in, changed by ajuste (before signing) and signed by xmlsec1 --sign.
std::string EventoAssinado(const std::string& modelo, const std::string& id,
                           const std::string& nrInsc = "11222333",
                           const std::string& perApur = "2026-01",
                           const std::function<void(std::string&)>& ajuste = nullptr,
                           const TAssinante& assinante = AssinanteEcnpj());
// The same template signed for each Id, in one xmlsec1 run; with perApurs, each event
// gets its own period (else 2026-01).
std::vector<std::string> EventosAssinados(const std::string& modelo,
                                          const std::vector<std::string>& ids,
                                          const std::vector<std::string>& perApurs = {});
// Replaces every occurrence of de by para.
void Trocar(std::string& texto, const std::string& de, const std::string& para);
// "ID" + 1 + 14 digits + time + sequence, as the events use.
std::string IdEvento(int sequencia, const std::string& nrInsc = "11222333");
// The XML without its declaration.
std::string SemDeclaracao(const std::string& xml);

// 2.x lot as the program writes it: <evento Id="..."> followed by one blank and the event.
std::string Lote2(const std::vector<std::string>& eventos, const std::string& nrInsc = "11222333");
// 1.x lot (namespace envioLoteEventos/v1_05_01) and its SOAP envelope.
std::string Lote1(const std::vector<std::string>& eventos);
std::string EnvelopeRecepcao1(const std::string& lote);
std::string EnvelopeConsulta1(const std::string& operacao, const std::string& nrInsc,
                              const std::string& protocolo);
// The id attribute of the event's own element (the first "id=").
std::string IdDoEvento(const std::string& xml);

// Whether the official XSD of the schema folder accepts the document (xmllint --schema);
// a schema with an empty minLength facet (evtRet-v2_01_02.xsd, evtRetCons-v2_01_02.xsd) is
// checked with a copy without it.
::testing::AssertionResult XsdAceita(const std::string& xml, const std::string& arquivoXsd);
// The 2.x return schema of a per-event answer (R-9001, R-9005, R-9011 or R-9015) and the
// name of its signed element.
std::string XsdDoRetorno(const std::string& doc);
std::string RaizDoRetorno(const std::string& doc);
// Whether xmlsec1 accepts the enveloped signature of the element "raiz" (its id attribute)
// against the test PKI. With xpath, the Signature node to verify.
::testing::AssertionResult AssinaturaValida(const std::string& xml, const std::string& raiz,
                                            const std::string& xpath = "");

// First text of <nome>...</nome>, and all of them.
std::string Campo(const std::string& xml, const std::string& nome);
std::vector<std::string> Campos(const std::string& xml, const std::string& nome);
// evento Id and the document inside retornoEvento of a 2.x lot return.
std::vector<std::pair<std::string, std::string>> RetornosEventos2(const std::string& xml);
// evento id and the document inside of a 1.x lot return.
std::vector<std::pair<std::string, std::string>> RetornosEventos1(const std::string& xml);
// Content of the element <nome> (first, any prefix-less name).
std::string Conteudo(const std::string& xml, const std::string& nome);

enum class TCliente { Ecnpj, SemCertificado, OutraAc, Vencido };

struct TRespostaHttp {
    int rc = -1;     // curl's exit code
    int status = 0;  // HTTP status
    std::string corpo;
    std::string erro;
};

// The sandbox served in-process, on 127.0.0.1 and a free port, with its own database.
class TSandbox {
  public:
    explicit TSandbox(const std::function<void(nv::sandbox::TConfiguracao&)>& ajuste = nullptr,
                      std::string dados = "");
    ~TSandbox();
    int Porta() const { return FPorta; }
    const std::string& Dados() const { return FDados; }
    void Parar();

    TRespostaHttp Pedir(const std::string& metodo, const std::string& caminho,
                        const std::string& corpo = "", const std::string& tipo = "",
                        const std::vector<std::string>& extras = {},
                        TCliente cliente = TCliente::Ecnpj);
    TRespostaHttp EnviarLote2(const std::string& lote);
    TRespostaHttp ConsultarLote2(const std::string& protocolo);
    TRespostaHttp Soap(const std::string& caminho, const std::string& acao,
                       const std::string& envelope);

  private:
    TPastaTemp FPasta;
    std::string FDados;
    std::unique_ptr<nv::sandbox::TServidorSandbox> FServidor;
    int FPorta = 0;
};

nv::sandbox::TConfiguracao ConfiguracaoTeste(const std::string& dados);

}  // namespace teste
