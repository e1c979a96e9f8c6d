/*
 * Drives the sending of signed Reinf events and the consultation of their results, turning the
 * service's answers into text on `saida`, messages on `erros` and an exit status. The TNvReinf
 * component holds the shared state: the options and the contributor go into its configuration, the
 * events into its collections, and the answers are read back from its WebServices(). Enviar and
 * Consultar both run ConfigurarTransmissao and then DefinirContribuinte before any request, and
 * ConsultarRecibos counts on Consultar having done so. Bad usage is raised as EUsoIncorreto and
 * other failures as exceptions left to the caller, so kFalha is returned only after an answer was
 * shown. The manual pages at the end repeat these rules for the user and have to change with them.
 */
#include "cli/ComandosTransmissao.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <thread>
#include <chrono>
#include <sstream>

#include "cli/BancoERP.h"
#include "cli/ComandosReinf.h"
#include "cli/RegistroManual.h"
#include "sandbox/Sandbox.h"
#include "transmission/AcompanhamentoLote.h"
#include "transmission/ReinfWebServices.h"
#include "workflow/BancoDados.h"
#include "workflow/ExibirConsulta.h"
#include "workflow/LogProtocolo.h"

namespace nv::cli {

namespace {

namespace fs = std::filesystem;

// Tells whether no event of the return was refused, stopping at the first refusal. A return
// without events also gives true, so a caller that needs answered events must check the count
// itself, as Enviar does for 1.x.
bool EventosAceitos(const TRetEnvioLote& r) {
    for (std::size_t i = 0; i < r.eventos.Count(); ++i) {
        const auto& ev = r.eventos.Items(i);
        // The result is read from evtRet only when evtTotal has no Id and evtRet has one; with
        // both Ids empty, evtTotal's code is used.
        const std::string& cd = ev.evtTotal.Id.empty() && !ev.evtRet.Id.empty()
                                    ? ev.evtRet.ideStatus.cdRetorno
                                    : ev.evtTotal.ideStatus.cdRetorno;
        // An empty code is not a refusal: codes "0", "" and "0" pass, while a single "1" among
        // them fails the whole return.
        if (!cd.empty() && cd != "0") return false;
    }
    return true;
}

// The contributor of the loaded events (tpInsc, nrInsc of the first event's ideContri).
bool ContribuinteDosEventos(TNvReinf& reinf, std::string& tpInsc, std::string& nrInsc) {
    // Static, so the expression is compiled once. It tolerates white space between the tags but
    // not prefixes or attributes on them, and tpInsc must come directly before nrInsc.
    static const std::regex re(
        R"(<ideContri>\s*<tpInsc>\s*([0-9])\s*</tpInsc>\s*<nrInsc>\s*([0-9]+)\s*</nrInsc>)");
    // The first event with a match decides, in the order of Listas(); later events are not
    // compared with it. The two output strings are changed only on success, and
    // DefinirContribuinte relies on nrInsc staying empty otherwise.
    for (TReinfCollectionBase* lista : reinf.Eventos().ReinfEventos().Listas())
        for (int i = 0; i < lista->Count(); ++i) {
            std::smatch m;
            // The match object keeps iterators into this text, so the string has to stay alive and
            // unchanged until m[1] and m[2] are copied out.
            const std::string& xml = lista->Evento(i).TextoXML;
            if (std::regex_search(xml, m, re)) {
                tpInsc = m[1];
                nrInsc = m[2];
                return true;
            }
        }
    return false;
}

// With no --contribuinte: the events' contributor, completed by the certificate's CNPJ
// when the events carry only its root; for a consultation, the certificate's document.
void DefinirContribuinte(TNvReinf& reinf, bool doEventos) {
    // A reference into the component's configuration: assigning to it sets the contributor for
    // every later request of this component.
    std::string& id = reinf.Configuracoes().Geral().IdContribuinte;
    // A contributor already set wins over both the events and the certificate.
    if (!id.empty()) return;
    std::string tp, nr;
    // With type "1" the number is taken only when it has all 14 digits: "11222333" has 8 and goes
    // on to the certificate below. Numbers of other types are taken as they are.
    if (doEventos && ContribuinteDosEventos(reinf, tp, nr) && (tp != "1" || nr.size() == 14)) {
        id = nr;
        return;
    }
    const std::string doc = reinf.SSL().DocumentoTitular();
    // With no number from the events, whatever document the certificate has is accepted. Otherwise
    // it must start with the events' number: root "11222333" matches "11222333000181", while a
    // certificate of another root ends in the exception instead of sending under the wrong
    // contributor.
    if (!doc.empty() && (nr.empty() || doc.compare(0, nr.size(), nr) == 0)) {
        id = doc;
        return;
    }
    throw ENvException(
        "Não foi possível saber o contribuinte (CNPJ ou CPF) do lote: informe --contribuinte.");
}

void Imprimir(const std::vector<std::string>& linhas, std::ostream& s) {
    for (const std::string& l : linhas) s << l << "\n";
}

// Prints what the component holds at the moment of the call, so it also serves the failure path of
// Enviar. It must run before any consultation replaces those answers.
void ExibirLotes(TNvReinf& reinf, bool leiaute2x, std::ostream& saida) {
    const auto& lotes = reinf.WebServices().Lotes();
    for (std::size_t i = 0; i < lotes.size(); ++i) {
        const TResultadoLote& l = lotes[i];
        // PrimeiroEvento counts from zero and the text from one: a second lot with PrimeiroEvento
        // 50 and 30 events prints "51 a 80".
        saida << "Lote " << i + 1 << ": eventos " << l.PrimeiroEvento + 1 << " a "
              << l.PrimeiroEvento + l.QuantidadeEventos << "\n";
        if (leiaute2x) saida << "Protocolo: " << l.Protocolo() << "\n";
        Imprimir(ExibirRetornoLote(*l.RetEnvioLote), saida);
        saida << "\n";
    }
}

// The wait between two consultations of a lot in processing: said on stderr, then slept.
bool AguardarNoTerminal(std::ostream& erros, const std::string& protocolo, int segundos,
                        int proxima) {
    erros << "Lote " << protocolo << " em processamento; consulta " << proxima << " em "
          << segundos << " s.\n";
    // Flushed before sleeping, since a buffered stream could otherwise show the notice only after
    // the wait it announces.
    erros.flush();
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    return true;
}

}  // namespace

// An option that was not given leaves the component's present value untouched. Paths are stored in
// the absolute form ArquivoExistente returns, so they do not depend on the current folder
// afterwards.
void ConfigurarTransmissao(TNvReinf& reinf, const TOpcoesReinf& opcoes) {
    if (opcoes.Servicos)
        reinf.DefinirTabelaServicos(ArquivoExistente(*opcoes.Servicos, "Arquivo de serviços"));
    if (opcoes.CAServidor)
        reinf.SSL().CAServidor = ArquivoExistente(*opcoes.CAServidor, "Arquivo de CAs do servidor");
    if (opcoes.Contribuinte) {
        const std::string& c = *opcoes.Contribuinte;
        // The whole text must be digits: "11222333000181" passes and "11.222.333/0001-81" is
        // refused, unlike the receipt options, whose punctuation is dropped. Only the length is
        // checked here, not the check digits.
        if (!std::regex_match(c, std::regex("[0-9]{11}|[0-9]{14}")))
            throw EUsoIncorreto("Contribuinte inválido: " + c +
                                " (CNPJ de 14 ou CPF de 11 dígitos)");
        reinf.Configuracoes().Geral().IdContribuinte = c;
    }
}

int Enviar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream& erros) {
    ConfigurarTransmissao(reinf, opcoes);
    // Drops events loaded earlier, so that only those of the files named in the command are sent.
    reinf.Eventos().Limpar();
    for (const std::string& arquivo : opcoes.Argumentos) {
        // Loading finishes for all files before anything is transmitted, so a missing third file
        // stops the command with no lot sent.
        ArquivoExistente(arquivo, "Arquivo");
        reinf.Eventos().CarregarArquivo(arquivo, true);
    }
    if (reinf.Eventos().ReinfEventos().Count() == 0)
        throw ENvException("Nenhum evento Reinf para enviar.");
    // Has to come after the loading, because it searches the events' XML, and before
    // TransmitirLote, which sends on behalf of this contributor.
    DefinirContribuinte(reinf, true);

    const TVersaoReinf versao = reinf.Configuracoes().Geral().VersaoDF;
    const bool leiaute2x = TLoteEventos::Leiaute2x(versao);
    try {
        reinf.TransmitirLote();
    } catch (...) {
        // What was sent before the failure must not be lost from view.
        if (!reinf.WebServices().Lotes().empty()) {
            ExibirLotes(reinf, leiaute2x, saida);
            erros << "Lotes enviados antes da falha: " << reinf.WebServices().Lotes().size()
                  << "\n";
        }
        // Rethrows the original exception, so the caller still sees the cause after the lots
        // already sent were shown.
        throw;
    }
    ExibirLotes(reinf, leiaute2x, saida);

    // Starts as false when no lot came out of the transmission. From here on it can only go from
    // true to false, so one refusal anywhere decides the exit status.
    bool aceito = !reinf.WebServices().Lotes().empty();
    // Copies: the consultations below replace the calls' answers.
    const std::vector<TResultadoLote> lotes = reinf.WebServices().Lotes();
    // The || binds tighter than the ?: in the test below, so each layout has its own pair of
    // conditions. In 2.x, status 1 with an empty protocol still counts as not accepted, since
    // there would be nothing to consult.
    for (const TResultadoLote& l : lotes) {
        const TRetEnvioLote& r = *l.RetEnvioLote;
        // 2.x: the lot received (1) with its protocol; 1.x: every event answered and
        // accepted.
        if (leiaute2x ? r.Status.cdStatus != 1 || l.Protocolo().empty()
                      : r.eventos.Count() == 0 || !EventosAceitos(r))
            aceito = false;
    }
    if (!aceito) erros << "O lote não foi aceito: veja as ocorrências acima.\n";
    // In 1.x the send's return already carried the events' results, so nothing is left to consult.
    if (!leiaute2x) return aceito ? kSucesso : kFalha;

    // 2.x: the events' results come from consulting each lot until it is processed.
    const TOpcoesConsultaLote consulta = OpcoesConsultaDoComando(opcoes);
    // Runs even when some lot was refused, so the results of the others are still shown.
    for (const TResultadoLote& l : lotes) {
        // The check above already marked a lot without a protocol as not accepted.
        if (l.Protocolo().empty()) continue;
        // The lambda is called between consultations with the wait in seconds and the number of
        // the next try. It captures by reference, which holds because it is used only while this
        // call runs.
        const TConsultaLote c =
            AcompanharLote(reinf, l.Protocolo(), consulta, [&](int segundos, int proxima) {
                return AguardarNoTerminal(erros, l.Protocolo(), segundos, proxima);
            });
        // A lot still unprocessed makes the command fail but does not stop the loop; the message
        // gives the command that consults it later.
        if (!c.Processado()) {
            erros << c.Mensagem << " Consulte-o mais tarde com: reinf consultar " << l.Protocolo()
                  << "\n";
            aceito = false;
            continue;
        }
        saida << "Resultado do lote " << l.Protocolo() << "\n";
        Imprimir(LinhasConsultaLote(*c.Retorno), saida);
        saida << "\n";
        // Processado() alone is not success: the lot's status must be kLoteProcessado and no event
        // may be refused. One refused event in a lot of 50 makes the exit status kFalha.
        if (c.Retorno->Status.cdStatus != kLoteProcessado || !EventosAceitos(*c.Retorno)) {
            erros << "O lote " << l.Protocolo() << " tem eventos com ocorrências: veja acima.\n";
            aceito = false;
        }
    }
    return aceito ? kSucesso : kFalha;
}

int Consultar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
              std::ostream& erros) {
    ConfigurarTransmissao(reinf, opcoes);
    // No events are loaded in a consultation, so the contributor comes from the configuration or
    // from the certificate.
    DefinirContribuinte(reinf, false);
    // Must come before the protocol is read: a receipt consultation is identified by its options,
    // and at(0) throws when there are no arguments.
    if (opcoes.Recibos) return ConsultarRecibos(reinf, opcoes, saida, erros);
    const std::string& protocolo = opcoes.Argumentos.at(0);
    if (TLoteEventos::Leiaute2x(reinf.Configuracoes().Geral().VersaoDF)) {
        // A protocol the service cannot know is refused before any request.
        if (std::string erro = VerificarProtocoloLote(protocolo); !erro.empty())
            throw EUsoIncorreto(erro);
        // Asks once and does not wait, unlike Enviar, which follows each lot until it is processed
        // or the tries run out.
        const TConsultaLote c = ConsultarLoteUmaVez(reinf, protocolo);
        // Without a return there is nothing to print, so the message becomes the exception; below
        // this point the return can be dereferenced.
        if (!c.Retorno) throw ENvException(c.Mensagem);
        const TRetEnvioLote& r = *c.Retorno;
        saida << "Protocolo: " << protocolo << "\n";
        Imprimir(LinhasConsultaLote(r), saida);
        // 1 in processing, 2 processed; anything else carries occurrences.
        const int cd = r.Status.cdStatus;
        if (cd == kLoteEmProcessamento) {
            erros << "Lote em processamento: consulte novamente mais tarde.\n";
            // Still in processing is a success here, because the question was answered; Enviar
            // treats the same state as a failure.
            return kSucesso;
        }
        if (cd == kLoteProcessado && EventosAceitos(r)) return kSucesso;
        erros << "O lote tem ocorrências: veja acima.\n";
        return kFalha;
    }
    // The 1.x path: the call leaves its answer in the Consultar() service object, from which the
    // next line reads it.
    reinf.ConsultarProtocolo(protocolo);
    TRetConsulta_R5011& r = reinf.WebServices().Consultar().RetConsulta();
    Imprimir(LinhasConsultaR5011(r.evtTotalContrib), saida);
    const std::string& cd = r.evtTotalContrib.ideStatus.cdRetorno;
    // Only "0" succeeds. An empty code fails here, whereas EventosAceitos lets it pass.
    if (cd == "0") return kSucesso;
    erros << "A consulta tem ocorrências: veja acima.\n";
    return kFalha;
}

int ConsultarRecibos(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
                     std::ostream& erros) {
    bool ok = false;
    // Precondition: Recibos has a value, as Consultar checks before calling.
    const TTipoEventoReinf tipo = TipoEventoPorCodigo(*opcoes.Recibos, ok);
    // The kinds whose receipts the service keeps by key (not the returns, R-2070 or R-9000).
    using T = TTipoEventoReinf;
    static const std::set<T> consultaveis = {
        T::teR1000, T::teR1050, T::teR1070, T::teR2010, T::teR2020, T::teR2030,
        T::teR2040, T::teR2050, T::teR2055, T::teR2060, T::teR2098, T::teR2099,
        T::teR3010, T::teR4010, T::teR4020, T::teR4040, T::teR4080, T::teR4099};
    // `ok` is tested first, so the type given for an unknown code is never looked up in the set.
    if (!ok || !consultaveis.count(tipo))
        throw EUsoIncorreto("Evento sem consulta de recibos: " + *opcoes.Recibos);
    // Reduces a document to its digits: "11.222.333/0001-81" gives "11222333000181". An absent
    // option gives an empty string, but one that is present and empty is refused for its length,
    // so later an empty field means only that the option was not given.
    auto digitos = [](const std::optional<std::string>& v, const char* opcao) {
        if (!v) return std::string();
        std::string d;
        for (char c : *v)
            if (c >= '0' && c <= '9') d += c;
            else if (c != '.' && c != '/' && c != '-')
                throw EUsoIncorreto(std::string("Valor inválido em ") + opcao + ": " + *v);
        if (d.size() != 11 && d.size() != 14)
            throw EUsoIncorreto(std::string("Valor inválido em ") + opcao + ": " + *v +
                                " (CNPJ de 14 ou CPF de 11 dígitos)");
        return d;
    };
    // Both the request and the answer live in this object: its fields are the key sent by
    // ConsultarReciboEvento(), and the answer is read back from it afterwards.
    TConsultarReciboEvento& c = reinf.WebServices().ConsultarReciboEvento();
    // Several fields below are set only for some events or options, so values from an earlier
    // consultation would otherwise stay in the key.
    c.Limpar();
    c.TipoEvento = tipo;
    // Cuts the first two characters of the code, so "R-2010" is sent as "2010".
    c.CodigoEvento = TipoEventoCodigo(tipo).substr(2);
    const std::string& contribuinte = reinf.Configuracoes().Geral().IdContribuinte;
    c.nrInscEstab = opcoes.Estabelecimento ? digitos(opcoes.Estabelecimento, "--estabelecimento")
                                           : contribuinte;
    c.cnpjPrestador = digitos(opcoes.Prestador, "--prestador");
    c.nrInscBenef = digitos(opcoes.Beneficiario, "--beneficiario");
    c.cnpjFont = digitos(opcoes.Fonte, "--fonte");
    // R-3010 is kept by the day of the sports event, not by a period.
    const bool porData = tipo == TTipoEventoReinf::teR3010;
    // Options that do not belong to the chosen event are refused rather than ignored, so the user
    // does not take the answer for a narrower search than was made.
    if (opcoes.Data && !porData) throw EUsoIncorreto("--data vale apenas com --recibos R-3010.");
    if (opcoes.Periodo && porData)
        throw EUsoIncorreto("O R-3010 é consultado pela data do espetáculo: use --data DD/MM/AAAA.");
    if (opcoes.Fonte && tipo != TTipoEventoReinf::teR4080)
        throw EUsoIncorreto("--fonte vale apenas com --recibos R-4080.");
    if (porData) {
        // A missing --data becomes an empty string, which fails the pattern below and gets the
        // message asking for the option instead of the one about an invalid date.
        const std::string& d = opcoes.Data.value_or("");
        int dia = 0, mes = 0, ano = 0;
        // The pattern runs first because sscanf alone would accept "1/2/2026" or trailing text.
        // DataValida then judges the calendar, with the arguments in year, month, day order.
        if (!std::regex_match(d, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{4}")) ||
            std::sscanf(d.c_str(), "%2d/%2d/%4d", &dia, &mes, &ano) != 3 ||
            !DataValida(ano, mes, dia))
            throw EUsoIncorreto(opcoes.Data ? "Data inválida: " + d + " (use DD/MM/AAAA)"
                                            : std::string("Informe --data DD/MM/AAAA."));
        c.dtApur = TDataHora::Data(ano, mes, dia);
    } else if (opcoes.Periodo) {
        const std::string& p = *opcoes.Periodo;
        if (!std::regex_match(p, std::regex("(0[1-9]|1[0-2])/[0-9]{4}")))
            throw EUsoIncorreto("Período inválido: " + p + " (use MM/AAAA)");
        // Turns MM/AAAA into AAAA-MM: for "11/2026", substr(3, 4) is "2026" and substr(0, 2) is
        // "11", giving "2026-11".
        c.perApur = p.substr(3, 4) + "-" + p.substr(0, 2);
    } else if (tipo != TTipoEventoReinf::teR1000 && tipo != TTipoEventoReinf::teR1070 &&
               tipo != TTipoEventoReinf::teR1050) {
        // Reached when no period was given for an event that needs one; R-1000, R-1050 and R-1070
        // go on with perApur empty.
        throw EUsoIncorreto("Informe --periodo MM/AAAA.");
    }
    // These two requirements are the last checks: every usage error is raised before the request
    // goes out.
    if (tipo == TTipoEventoReinf::teR2010 && c.cnpjPrestador.empty())
        throw EUsoIncorreto("Informe --prestador (CNPJ do prestador).");
    if (tipo == TTipoEventoReinf::teR4080 && c.cnpjFont.empty())
        throw EUsoIncorreto("Informe --fonte (CNPJ da fonte pagadora).");

    reinf.ConsultarReciboEvento();
    const r9011::TEvtTotalContrib& r = c.RetConsulta_R9011().evtTotalContrib;
    Imprimir(LinhasConsultaRecibos(r), saida);
    if (AparaTexto(r.ideStatus.cdRetorno) != "0") {
        erros << "A consulta de recibos tem ocorrências: veja acima.\n";
        return kFalha;
    }
    // An answer with code "0" and no receipts is still a success; the notice goes to `erros`, so
    // `saida` holds only the result.
    if (r.retornoEventos.Count() == 0) erros << "Nenhum recibo encontrado.\n";
    return kSucesso;
}

// Needs no component: the arguments pass on unchanged and the sandbox's result becomes the exit
// status.
int Sandbox(const std::vector<std::string>& args) {
    return nv::sandbox::ExecutarComando(args);
}

std::string ArquivoExistente(const std::string& caminho, const char* oque) {
    std::error_code ec;
    // The error_code overloads keep the filesystem library from throwing. A path that cannot be
    // resolved or examined fails the next test and gets the same "não encontrado" message, as does
    // a folder.
    const fs::path p = fs::absolute(caminho, ec);
    if (!fs::is_regular_file(p, ec))
        throw ENvException(std::string(oque) + " não encontrado: " + caminho);
    // Normalised by text alone, without reading the disk: "/a/./b.xml" becomes "/a/b.xml".
    return p.lexically_normal().string();
}

// ---- manual -----------------------------------------------------------------------------

namespace {

// Builds the manual page of `enviar`. The lot sizes, the source of the contributor and the
// behaviour after a failure are plain text here, so a change to the sending has to be repeated in
// it.
TPaginaManual ManualEnviar() {
    TPaginaManual p;
    p.Nome = "reinf enviar";
    p.Resumo = "envia eventos assinados em lotes ao serviço do EFD-Reinf";
    p.Sinopse = {"reinf enviar ARQUIVO.xml... [OPÇÕES]"};
    p.Descricao =
        "Carrega os eventos assinados dos arquivos, como \"carregar\", e os envia em lotes "
        "(até 50 eventos por lote no leiaute 2.x, 100 no 1.x) ao endereço do ambiente e do "
        "leiaute escolhidos, com o certificado do contribuinte. Mostra o protocolo e o "
        "retorno de cada lote; no leiaute 2.x consulta depois cada lote até ser processado "
        "(com o intervalo e as tentativas do arquivo de --ini) e mostra o resultado de cada "
        "evento. Quando o envio falha no meio, os lotes enviados antes da falha são "
        "mostrados primeiro.\n\n"
        "O contribuinte do lote é o de --contribuinte, senão o dos eventos.";
    // Has to agree with Enviar: a lot still in processing is listed under 1 here, but under 0 in
    // the page of `consultar`.
    p.Saida = {
        {"0", "todos os lotes foram recebidos e todos os eventos aceitos"},
        {"1",
         "um lote ou evento foi recusado, um lote continua em processamento, o serviço não "
         "respondeu ou um arquivo não tem evento"},
        {"2", "uso incorreto"},
    };
    // The escaped backslash and line break print as a shell continuation, so an example copied
    // from the page still runs as one command.
    p.Exemplos = {
        {"reinf enviar --ini ~/.config/efd-reinf/efd-reinf.ini \\\n"
         "    r2099-assinado.xml",
         "Envia um fechamento com as configurações do programa efd-reinf:"},
        {"reinf enviar --pfx empresa.pfx --senha-env SENHA_PFX \\\n"
         "    --ambiente producao *.xml",
         "Envia ao ambiente de produção todos os eventos assinados da pasta:"},
    };
    return p;
}

TPaginaManual ManualConsultar() {
    TPaginaManual p;
    p.Nome = "reinf consultar";
    p.Resumo = "consulta lotes, recibos e lotes pendentes no serviço do EFD-Reinf";
    p.Sinopse = {
        "reinf consultar PROTOCOLO [OPÇÕES]",
        "reinf consultar --recibos EVENTO [--periodo MM/AAAA | --data DD/MM/AAAA] "
        "[--prestador CNPJ] [--beneficiario CPF|CNPJ] [--fonte CNPJ] [--estabelecimento CNPJ] "
        "[OPÇÕES]",
        "reinf consultar --pendentes --protocolo PROTOCOLO --banco BANCO --empresa CODIGO "
        "--formato-data FORMATO [OPÇÕES]",
    };
    p.Descricao =
        "Com um PROTOCOLO, consulta o resultado do lote (leiaute 2.x) ou do fechamento (1.x) e "
        "mostra o status, as ocorrências e, de cada evento, o resultado, o recibo e os "
        "totais. Um protocolo que o serviço não pode conhecer é recusado antes de qualquer "
        "consulta.\n\n"
        "Com --recibos, consulta os recibos que a Receita Federal guarda para a chave do "
        "evento (R-1000, R-2010, R-2060, R-2099, R-4010, R-4020, R-4099...): o período, o "
        "prestador, o beneficiário ou a fonte pagadora e o estabelecimento; o R-3010 pela "
        "data do espetáculo e o estabelecimento.\n\n"
        "Com --pendentes, consulta os lotes enviados (pela janela ou por reinf gerar "
        "--enviar) cujo resultado ainda não está em CTBREINF_PROTOCOL, porque o programa "
        "foi fechado ou interrompido antes do processamento. Cada lote é consultado até ser "
        "processado, com o intervalo e as tentativas das configurações, e os recibos vão para "
        "o log. A lista de lotes pendentes fica ao lado do arquivo de configurações (--ini).";
    // The remarks on what is required or not needed mirror the checks in ConsultarRecibos: the
    // period, --data for R-3010, --prestador for R-2010 and --fonte for R-4080. Change both
    // together.
    p.Opcoes = {
        {"Recibos",
         "",
         {
             {"--recibos EVENTO", "o evento cujos recibos são consultados"},
             {"--periodo MM/AAAA",
              "período de apuração (dispensado no R-1000, R-1050 e R-1070; não vale no R-3010)"},
             {"--data DD/MM/AAAA", "data do espetáculo desportivo (exigida no R-3010)"},
             {"--prestador CNPJ", "CNPJ do prestador (exigido no R-2010)"},
             {"--beneficiario CPF|CNPJ", "CPF ou CNPJ do beneficiário"},
             {"--fonte CNPJ", "CNPJ da fonte pagadora (exigido no R-4080)"},
             {"--estabelecimento CNPJ", "estabelecimento (padrão: o contribuinte)"},
         }},
        {"Lotes pendentes",
         "Com --pendentes valem as opções de banco de dados de reinf gerar, e a variável da "
         "senha do certificado é dada em --senha-cert-env (--senha-env é a do banco).",
         {{"--pendentes", "consulta os lotes pendentes"}}},
        ManualOpcoesBancoERP(),
    };
    p.Saida = {
        {"0",
         "consulta respondida sem ocorrências (um lote ainda em processamento também), ou "
         "nenhum lote pendente ao final"},
        {"1",
         "lote ou recibos com ocorrências, o serviço não respondeu, algum lote continua "
         "pendente ou um resultado não pôde ser gravado"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {
        {"reinf consultar --ini ~/.config/efd-reinf/efd-reinf.ini \\\n"
         "    2.202611.1234567890123456789",
         "Consulta um lote enviado pelo programa efd-reinf:"},
        {"reinf consultar --recibos R-2010 --periodo 11/2026 \\\n"
         "    --prestador 11222333000181 --ini ~/.config/efd-reinf/efd-reinf.ini",
         "Consulta os recibos do R-2010 de um prestador em 11/2026:"},
        {"reinf consultar --pendentes --protocolo sqlite --banco demo.sqlite \\\n"
         "    --empresa 001 --formato-data yyyy-mm-dd \\\n"
         "    --ini ~/.config/efd-reinf/efd-reinf.ini",
         "Consulta os lotes que ficaram pendentes para a empresa 001:"},
    };
    return p;
}

// Built during static initialization, each from the function that makes its page. Nothing else
// here names these objects, so their construction is their whole use, and removing one as unused
// would drop its page.
const TRegistroManual kManualEnviar(ManualEnviar);
const TRegistroManual kManualConsultar(ManualConsultar);
const TRegistroManual kManualSandbox(nv::sandbox::ManualSandbox);

}  // namespace

}  // namespace nv::cli
