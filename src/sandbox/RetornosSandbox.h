#pragma once
// The documents the sandbox answers with, written as text in the shapes of the official
// return schemas: the 2.x lot return, the 1.x lot return, R-9001, R-9005, R-9011, R-9015,
// R-5001, R-5011 and the bare Reinf status of the 1.x consultations, plus the SOAP
// wrappers.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nv::sandbox {

extern const char* const kNsReinf;     // http://www.reinf.esocial.gov.br/schemas/
extern const char* const kNsServicos;  // http://sped.fazenda.gov.br/
extern const char* const kNsSoap11;    // http://schemas.xmlsoap.org/soap/envelope/
extern const char* const kVersaoAplicativo;

struct TOcorrencia {
    std::string Codigo;
    std::string Descricao;
    int Tipo = 1;  // 1 error, 2 warning
    std::string Localizacao;
};

struct TContribuinte {
    std::string TpInsc;  // "1" CNPJ, "2" CPF
    std::string NrInsc;  // 8-digit root (or 14) for a CNPJ, 11 digits for a CPF
    bool Valido() const;
    bool operator==(const TContribuinte& o) const = default;
};

struct TTomador {
    std::string CnpjPrestador;
    std::int64_t BaseRet = 0, RetPrinc = 0, RetAdic = 0;  // in cents
};

// R-2020 totals of one service taker, in cents.
struct TPrestado {
    std::string TpInscTomador, NrInscTomador;
    std::int64_t BaseRet = 0, RetPrinc = 0, RetAdic = 0, NRetPrinc = 0, NRetAdic = 0;
};

// What a closing of the 2000 series totals: the current versions of the period's events.
struct TTotaisContrib {
    int Eventos = 0;                   // current events of the series in the period
    std::vector<TTomador> Tomados;     // R-2010, per provider
    std::vector<TPrestado> Prestados;  // R-2020, per taker
};

// What the sandbox learned of one event of a lot, and what it answered.
struct TEventoAnalisado {
    int Ordem = 0;
    std::string IdLote;     // Id (2.x) or id (1.x) of the lot's evento element
    std::string Xml;        // the event's Reinf document as received
    std::string Elemento;   // evtServTom, evtRetPF...
    std::string Codigo;     // "2010"; empty when the kind is unknown
    bool Retencao = false;  // 4000 series: answered with R-9005
    std::string IdEvento;
    std::string PerApur;
    TContribuinte Contribuinte;
    std::string TpInscEstab, NrInscEstab, NrInscBenef, NmBenef, IdeEvtAdic;
    std::optional<TTomador> Tomador;  // R-2010 totals
    std::string Hash;
    std::vector<TOcorrencia> Ocorrencias;
    bool Aceito() const;
    // Filled when recorded.
    std::int64_t Seq = 0;
    std::string Recibo, NrProtEntr, Retorno;
};

// Data of one return event.
struct TDadosRetorno {
    std::string Id;          // "ID" + 34 digits
    std::string Protocolo;   // lot protocol (2.x) or delivery protocol (1.x)
    std::string DhRecepcao;  // xs:dateTime
    std::string DhProcess;
    TContribuinte Contribuinte;  // of the answer (the event's when readable)
};

// The text when it is a monthly period "AAAA-MM", else empty.
std::string PerApurMensal(const std::string& p);
// "1234,56" from cents.
std::string Valor(std::int64_t centavos);
// Cents of "1234,56" (also "1234.56"); 0 when unreadable.
std::int64_t Centavos(const std::string& texto);
// Brasília time (UTC-03:00) of a Unix time in milliseconds, as xs:dateTime.
std::string DataHora(std::int64_t ms);
// "AAAAMM" of that time.
std::string AnoMes(std::int64_t ms);
// Identifier of a return event: ID + tpInsc + nrInsc (14, zero-filled) + time + sequence.
std::string IdRetorno(const TContribuinte& c, std::int64_t ms, std::int64_t seq);

std::string XmlR9001(const TEventoAnalisado& e, const TDadosRetorno& d);
std::string XmlR9005(const TEventoAnalisado& e, const TDadosRetorno& d);
// Return of an R-2099: R-9011 with the totals of the period's 2000 series when accepted.
// e.PerApur must be a monthly period.
std::string XmlR9011(const TEventoAnalisado& e, const TDadosRetorno& d, const TTotaisContrib& t,
                     const std::string& identEscritDCTF);
// Return of an R-4099: R-9015 with fechRet ("0" or "1") and, for an accepted closing, the
// existence of information in the period (eventos: current 4000-series events).
std::string XmlR9015(const TEventoAnalisado& e, const TDadosRetorno& d, const std::string& fechRet,
                     int eventos, const std::string& identEscritDCTF);
std::string XmlR5001(const TEventoAnalisado& e, const TDadosRetorno& d);
// Consolidated totals of the contributor's period (1.x consultation).
std::string XmlR5011(const TDadosRetorno& d, const std::string& perApur, const std::string& tpEv,
                     const std::string& idEv, const std::string& hash, const std::string& recibo,
                     const std::string& identEscritDCTF, const std::vector<TTomador>& tomadores);
// One receipt of a key, as the receipt consultation lists it.
struct TReciboChave {
    std::string IdEvento;
    std::string DhRecepcao;  // "AAAAMMDDhhmmss"
    std::string Protocolo;   // of the lot that brought the event
    std::string Recibo;
    std::string Situacao;    // "1" in force, "2" rectified, "3" excluded
    std::string IniValid, FimValid;  // table events
};
// Answer of the receipt consultation: status 0 and the receipts of the key, oldest first.
std::string XmlRecibosChave(const std::vector<TReciboChave>& recibos);
// Bare Reinf status of the 1.x consultations (retornoRecibosChaveEvento).
std::string XmlStatusConsulta(int cdRetorno, const std::string& descricao,
                              const std::vector<TOcorrencia>& ocorrencias);

struct TRecepcaoLote {
    std::string DhRecepcao;
    std::string Protocolo;
};
// 2.x lot return (reception, consultation and errors). Eventos: lot Id and signed return.
std::string XmlRetornoLote2(const TContribuinte& c, int cdResposta, const std::string& descricao,
                            const std::vector<TOcorrencia>& ocorrencias,
                            const std::optional<TRecepcaoLote>& recepcao, bool processado,
                            const std::vector<std::pair<std::string, std::string>>& eventos);
// 1.x lot return, unsigned (its root element's first child carries the id to sign).
std::string XmlRetornoLote1(const std::string& id, const std::string& idTransmissor,
                            const std::string& cdStatus, const std::string& descricao,
                            const std::vector<TOcorrencia>& ocorrencias,
                            const std::vector<std::pair<std::string, std::string>>& eventos);
// SOAP 1.1 answer <operacao>Response/<operacao>Result holding conteudo. Default
// namespaces only, so that signatures inside stay valid in place.
std::string EnvelopeSoap(const std::string& operacao, const std::string& conteudo);
std::string FalhaSoap(const std::string& codigo, const std::string& texto);

}  // namespace nv::sandbox
