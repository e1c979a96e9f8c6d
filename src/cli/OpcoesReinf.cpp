#include "cli/OpcoesReinf.h"

#include <cstddef>
#include <limits>
#include <string_view>

namespace nv::cli {

namespace {

struct TComando {
    std::string_view Nome;
    std::size_t Minimo, Maximo;
};

constexpr TComando kComandos[] = {
    {"assinar", 1, 2},
    {"validar-schema", 2, 2},
    {"validar-assinatura", 1, 1},
    {"carregar", 1, 1},
    {"certificado", 0, 0},
    {"enviar", 1, std::numeric_limits<std::size_t>::max()},
    {"consultar", 1, 1},
    {"configurar", 1, 1},
};

std::optional<std::string>* Opcao(TOpcoesReinf& o, std::string_view nome) {
    if (nome == "--ini") return &o.Ini;
    if (nome == "--pfx") return &o.Pfx;
    if (nome == "--senha-env") return &o.SenhaEnv;
    if (nome == "--pkcs11") return &o.Pkcs11;
    if (nome == "--serie") return &o.Serie;
    if (nome == "--schemas") return &o.Schemas;
    if (nome == "--versao") return &o.Versao;
    if (nome == "--ambiente") return &o.Ambiente;
    if (nome == "--saida") return &o.Saida;
    if (nome == "--servicos") return &o.Servicos;
    if (nome == "--ca-servidor") return &o.CAServidor;
    if (nome == "--contribuinte") return &o.Contribuinte;
    return nullptr;
}

}  // namespace

TOpcoesReinf LerLinhaDeComando(int argc, const char* const argv[]) {
    TOpcoesReinf o;
    std::vector<std::string> soltos;
    bool fimDasOpcoes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (fimDasOpcoes || arg.size() < 2 || arg[0] != '-') {
            soltos.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            fimDasOpcoes = true;
            continue;
        }
        if (arg == "-h" || arg == "--help" || arg == "--ajuda") {
            o.Ajuda = true;
            continue;
        }
        const std::size_t igual = arg.find('=');
        const std::string_view nome = arg.substr(0, igual);
        std::optional<std::string>* destino = Opcao(o, nome);
        if (!destino) throw EUsoIncorreto("Opção desconhecida: " + std::string(nome));
        std::string valor;
        if (igual != std::string_view::npos) {
            valor = std::string(arg.substr(igual + 1));
        } else {
            if (i + 1 >= argc || !argv[i + 1])
                throw EUsoIncorreto("Falta o valor da opção " + std::string(nome));
            valor = argv[++i];
        }
        if (valor.empty()) throw EUsoIncorreto("Valor vazio na opção " + std::string(nome));
        if (destino->has_value()) throw EUsoIncorreto("Opção repetida: " + std::string(nome));
        *destino = std::move(valor);
    }
    if (o.Ajuda) return o;
    if (soltos.empty()) throw EUsoIncorreto("Informe um comando.");

    o.Comando = soltos.front();
    o.Argumentos.assign(soltos.begin() + 1, soltos.end());
    const TComando* comando = nullptr;
    for (const auto& c : kComandos)
        if (c.Nome == o.Comando) comando = &c;
    if (!comando) throw EUsoIncorreto("Comando desconhecido: " + o.Comando);
    if (o.Argumentos.size() < comando->Minimo)
        throw EUsoIncorreto("Faltam argumentos para o comando " + o.Comando);
    if (o.Argumentos.size() > comando->Maximo)
        throw EUsoIncorreto("Argumentos demais para o comando " + o.Comando);

    if (o.Pfx && o.Serie)
        throw EUsoIncorreto(
            "Use --pfx (certificado A1) ou --serie (certificado do token), não os dois.");
    if (o.Ambiente && *o.Ambiente != "producao" && *o.Ambiente != "restrita")
        throw EUsoIncorreto("Ambiente inválido: " + *o.Ambiente + " (use producao ou restrita)");
    return o;
}

const char* TextoDeUso() {
    return "Uso: reinf COMANDO [ARGUMENTOS] [OPÇÕES]\n"
           "\n"
           "Comandos:\n"
           "  assinar ENTRADA.xml [SAIDA.xml]\n"
           "      Carrega os eventos do arquivo como \"Ler Arquivo XML\": um evento sem\n"
           "      assinatura é assinado e validado no schema do seu tipo; um assinado é\n"
           "      mantido. Grava o documento assinado em SAIDA.xml ou na saída padrão.\n"
           "  validar-schema ARQUIVO.xml ESQUEMA.xsd\n"
           "      Valida o documento no schema informado.\n"
           "  validar-assinatura ARQUIVO.xml\n"
           "      Confere a assinatura do documento.\n"
           "  carregar ARQUIVO.xml\n"
           "      Carrega todos os documentos do arquivo e lista os eventos salvos.\n"
           "  certificado\n"
           "      Mostra os dados do certificado configurado.\n"
           "  enviar ARQUIVO.xml...\n"
           "      Carrega os eventos assinados dos arquivos e os envia em lotes (até 50\n"
           "      eventos por lote no leiaute 2.x, 100 no 1.x); mostra o protocolo e o\n"
           "      retorno de cada lote.\n"
           "  consultar PROTOCOLO\n"
           "      Consulta o resultado do lote (2.x) ou do fechamento (1.x) do protocolo.\n"
           "  configurar ARQUIVO.ini\n"
           "      Grava no arquivo de configurações do programa (mantendo o que ele já\n"
           "      tem) o certificado, a senha (protegida), os schemas, a versão, o\n"
           "      ambiente, a pasta de saída, a tabela de serviços e as ACs do servidor\n"
           "      dados nas opções.\n"
           "  sandbox --porta N --certificado ARQ --chave ARQ --ca ARQ --schemas PASTA ...\n"
           "      Servidor local dos serviços do EFD-Reinf, para demonstração e testes\n"
           "      (\"reinf sandbox --help\" mostra as opções).\n"
           "\n"
           "Opções:\n"
           "  --ini ARQUIVO          arquivo de configurações do programa (as opções abaixo\n"
           "                         têm precedência sobre ele)\n"
           "  --pfx ARQUIVO          certificado A1 (arquivo PFX)\n"
           "  --senha-env VARIAVEL   variável de ambiente com a senha do certificado ou o\n"
           "                         PIN do token (nunca na linha de comando)\n"
           "  --pkcs11 MODULO        módulo PKCS#11 do token ou cartão (certificado A3)\n"
           "  --serie NUMERO         número de série do certificado no token\n"
           "  --schemas PASTA        pasta dos schemas XSD (padrão: Schemas ao lado do programa)\n"
           "  --versao VERSAO        versão do leiaute: v1_03_00, v1_03_02, v1_04_00, v1_05_00,\n"
           "                         v1_05_01, v2_01_01 ou v2_01_02 (padrão)\n"
           "  --ambiente AMBIENTE    producao ou restrita (padrão)\n"
           "  --saida PASTA          pasta onde os arquivos são salvos (padrão: a pasta atual)\n"
           "  --servicos ARQUIVO     tabela de endereços dos serviços (formato da embutida)\n"
           "  --ca-servidor ARQUIVO  certificados de AC (PEM) confiáveis para o servidor,\n"
           "                         além dos do sistema\n"
           "  --contribuinte NUMERO  CNPJ ou CPF do contribuinte dos lotes e consultas\n"
           "                         (padrão: o dos eventos ou o do certificado)\n"
           "  -h, --help             mostra este texto\n"
           "\n"
           "Saída: 0 sucesso, 1 falha do documento, do certificado, de um arquivo ou do\n"
           "envio (lote ou evento recusado), 2 uso incorreto.\n";
}

}  // namespace nv::cli
