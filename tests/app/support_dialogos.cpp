/*
 * Replaces the program's dialog hooks with functions that record each request and return a
 * prepared answer, so tests run without a dialog waiting for a user. The hooks are static and
 * capture this object, so an instance must exist before the code under test asks anything, and two
 * should not overlap. Answers can be changed at any time before the question comes.
 */
#include "support_dialogos.h"

#include "app/Dialogos.h"
#include "app/NotaAutor.h"

namespace nv::app::teste {

TCapturaDialogos::TCapturaDialogos() {
    TDialogos::Mensagem = [this](QWidget*, const QString& t) { Mensagens << t; };
    TDialogos::Erro = [this](QWidget*, const QString& t) { Erros << t; };
    TDialogos::Aviso = [this](QWidget*, const QString& t) { Avisos << t; };
    TDialogos::Escolher = [this](QWidget*, const QString&, const QString&,
                                 const QStringList& itens) {
        Escolhas << itens;
        // An index beyond the list, including any index on an empty list, counts as cancelled, and
        // -1 passes through unchanged.
        return IndiceEscolhido < itens.size() ? IndiceEscolhido : -1;
    };
    TDialogos::Confirmar = [this](QWidget*, const QString& t) {
        Perguntas << t;
        return RespostaConfirmar;
    };
    TDialogos::ConfirmarOk = [this](QWidget*, const QString& t) {
        Perguntas << t;
        return RespostaConfirmar;
    };
    TDialogos::Entrada = [this](QWidget*, const QString& titulo, const QString& rotulo,
                                QString& valor) {
        Perguntas << titulo + QLatin1Char('|') + rotulo;
        // The caller's value changes only on acceptance. Queued texts are used up first, then
        // TextoEntrada answers every further box.
        if (EntradaAceita) valor = TextosEntrada.isEmpty() ? TextoEntrada : TextosEntrada.takeFirst();
        return EntradaAceita;
    };
    TDialogos::AbrirArquivo = [this](QWidget*, const QString& titulo, const QString& pasta,
                                     const QString&, const QString&) {
        TitulosArquivo << titulo;
        PastasIniciais << pasta;
        return ArquivosEscolhidos.isEmpty() ? QString() : ArquivosEscolhidos.takeFirst();
    };
    TDialogos::EscolherPasta = [this](QWidget*, const QString& pasta) {
        PastasIniciais << pasta;
        return PastaEscolhida;
    };
    TDialogos::Bipe = [this] { ++Bipes; };
    TGatilhoAutor::AbrirNota = [this](QWidget*) { ++NotasAbertas; };
}

TCapturaDialogos::~TCapturaDialogos() {
    // The hooks point into this object and must be replaced before it goes. AbrirNota belongs to
    // another class, so its normal behaviour is set again by hand.
    TDialogos::Restaurar();
    TGatilhoAutor::AbrirNota = [](QWidget* dono) {
        TNotaAutor nota(dono);
        nota.exec();
    };
}

}  // namespace nv::app::teste
