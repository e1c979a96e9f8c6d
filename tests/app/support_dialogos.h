#pragma once
// Answers the program's dialogs during a test and records what they were asked to show.
#include <QString>
#include <QStringList>
#include <functional>

namespace nv::app::teste {

class TCapturaDialogos {
  public:
    TCapturaDialogos();
    ~TCapturaDialogos();
    TCapturaDialogos(const TCapturaDialogos&) = delete;
    TCapturaDialogos& operator=(const TCapturaDialogos&) = delete;

    QStringList Mensagens;
    QStringList Avisos;
    QStringList Erros;
    QStringList Perguntas;
    int Bipes = 0;
    int NotasAbertas = 0;

    // Answers of the next questions, input boxes and file dialogs.
    bool RespostaConfirmar = true;
    bool EntradaAceita = false;
    QString TextoEntrada;
    // Answers of the next input boxes, taken in order before TextoEntrada.
    QStringList TextosEntrada;
    // Lists offered for a choice, and the index chosen (-1: cancelled).
    QList<QStringList> Escolhas;
    int IndiceEscolhido = 0;
    QStringList ArquivosEscolhidos;  // taken in order; empty: cancelled
    QStringList TitulosArquivo;
    QStringList PastasIniciais;
    QString PastaEscolhida;
};

}  // namespace nv::app::teste
