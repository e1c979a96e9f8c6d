/*
 * Provides the default dialogs with Qt's standard boxes and binds them to static std::function
 * members. Callers go through those members, so assigning another function changes the behaviour
 * for the whole process until Restaurar binds the defaults again. The defaults have internal
 * linkage and are reached from other files only through the hooks.
 */
#include "app/Dialogos.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace nv::app {

namespace {

void MensagemPadrao(QWidget* dono, const QString& texto) {
    QMessageBox::information(dono, QApplication::applicationName(), texto);
}

void ErroPadrao(QWidget* dono, const QString& texto) {
    QMessageBox::critical(dono, QApplication::applicationName(), texto);
}

void AvisoPadrao(QWidget* dono, const QString& texto) {
    QMessageBox::warning(dono, QApplication::applicationName(), texto);
}

// The list is not editable and starts on its first item, so OK without a choice gives 0.
int EscolherPadrao(QWidget* dono, const QString& titulo, const QString& rotulo,
                   const QStringList& itens) {
    bool ok = false;
    const QString item = QInputDialog::getItem(dono, titulo, rotulo, itens, 0, false, &ok);
    // The index is found again from the chosen text and the first match wins, so the items must
    // differ for it to identify the choice.
    return ok ? static_cast<int>(itens.indexOf(item)) : -1;
}

// No is the default button: Enter on the untouched box, or Escape, does not confirm.
bool ConfirmarPadrao(QWidget* dono, const QString& texto) {
    return QMessageBox::question(dono, QApplication::applicationName(), texto,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// OK is the default here, unlike in ConfirmarPadrao: Enter confirms, Escape cancels.
bool ConfirmarOkPadrao(QWidget* dono, const QString& texto) {
    QMessageBox caixa(QMessageBox::Information, QApplication::applicationName(), texto,
                      QMessageBox::Ok | QMessageBox::Cancel, dono);
    caixa.setDefaultButton(QMessageBox::Ok);
    return caixa.exec() == QMessageBox::Ok;
}

// `valor` is both the initial text and the result; it is written only on OK, so cancelling leaves
// the caller's value as it was.
bool EntradaPadrao(QWidget* dono, const QString& titulo, const QString& rotulo, QString& valor) {
    bool ok = false;
    const QString lido = QInputDialog::getText(dono, titulo, rotulo, QLineEdit::Normal, valor, &ok);
    if (ok) valor = lido;
    return ok;
}

QString AbrirArquivoPadrao(QWidget* dono, const QString& titulo, const QString& pasta,
                           const QString& filtro, const QString& extensao) {
    QFileDialog dialogo(dono, titulo, pasta, filtro);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    // Completes a name typed without an extension.
    dialogo.setDefaultSuffix(extensao);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return {};
    return dialogo.selectedFiles().constFirst();
}

QString EscolherPastaPadrao(QWidget* dono, const QString& pasta) {
    // The dialog offers a "new folder" button and asks before creating it.
    return QFileDialog::getExistingDirectory(dono, QString(), pasta, QFileDialog::ShowDirsOnly);
}

void BipePadrao() {
    QApplication::beep();
}

}  // namespace

std::function<void(QWidget*, const QString&)> TDialogos::Mensagem = MensagemPadrao;
std::function<void(QWidget*, const QString&)> TDialogos::Erro = ErroPadrao;
std::function<void(QWidget*, const QString&)> TDialogos::Aviso = AvisoPadrao;
std::function<int(QWidget*, const QString&, const QString&, const QStringList&)>
    TDialogos::Escolher = EscolherPadrao;
std::function<bool(QWidget*, const QString&)> TDialogos::Confirmar = ConfirmarPadrao;
std::function<bool(QWidget*, const QString&)> TDialogos::ConfirmarOk = ConfirmarOkPadrao;
std::function<bool(QWidget*, const QString&, const QString&, QString&)> TDialogos::Entrada =
    EntradaPadrao;
std::function<QString(QWidget*, const QString&, const QString&, const QString&, const QString&)>
    TDialogos::AbrirArquivo = AbrirArquivoPadrao;
std::function<QString(QWidget*, const QString&)> TDialogos::EscolherPasta = EscolherPastaPadrao;
std::function<void()> TDialogos::Bipe = BipePadrao;

// Must name the same defaults as the definitions above: a hook left out here would stay replaced
// after a restore, and one defined without a default would throw std::bad_function_call when
// called.
void TDialogos::Restaurar() {
    Mensagem = MensagemPadrao;
    Erro = ErroPadrao;
    Aviso = AvisoPadrao;
    Escolher = EscolherPadrao;
    Confirmar = ConfirmarPadrao;
    ConfirmarOk = ConfirmarOkPadrao;
    Entrada = EntradaPadrao;
    AbrirArquivo = AbrirArquivoPadrao;
    EscolherPasta = EscolherPastaPadrao;
    Bipe = BipePadrao;
}

}  // namespace nv::app
