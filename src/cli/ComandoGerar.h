#pragma once
// `reinf gerar`: the generation request of the main window on the command line. It
// connects to the ERP database with the eight arguments the window gets, fills the
// request inputs from the options, runs the same checks (same messages, on stderr),
// prints the preview rows, generates, signs, validates and saves the events and, with
// --enviar, sends each row's lot and writes the same protocol log rows as the window.
#include <iosfwd>
#include <string>
#include <vector>

namespace nv::cli {

// `argumentos` are those after "gerar". Exit status: 0 done; 1 the database, the
// certificate, the generation or a send failed ("Falha no Envio" included), nothing to
// generate, or a protocol row not written; 2 bad usage or a request check that failed.
int ComandoGerar(const std::vector<std::string>& argumentos, std::ostream& saida,
                 std::ostream& erros);

// `reinf gerar-dados ARQUIVO.json [--enviar]`: the events of a data file (JSON, the
// layout's element names), with the database options of `gerar` for the company and the
// protocol log. The whole file is checked before anything is signed. Exit status: 0 done;
// 1 the file was refused (event, kind and field named), or the database, the certificate,
// the generation or a send failed, or an event was refused; 2 bad usage.
int ComandoGerarDados(const std::vector<std::string>& argumentos, std::ostream& saida,
                      std::ostream& erros);

// `reinf consultar --pendentes`: with the database options of `gerar`, consults the lots
// whose results are not in the protocol log yet and records what comes back. Exit
// status: 0 none left pending; 1 some still pending or a result not written; 2 bad usage.
int ComandoConsultarPendentes(const std::vector<std::string>& argumentos, std::ostream& saida,
                              std::ostream& erros);

}  // namespace nv::cli
