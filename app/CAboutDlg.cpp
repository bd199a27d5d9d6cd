#include "app/CAboutDlg.h"

#include "controls/DialogBuilder.h"
#include "core/Version.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"

#include <QLabel>
#include <QPushButton>

namespace {

// One line under the template's two texts, in their column: the version being run, when
// the template's fixed text names another.
constexpr int VersionLineX = 40;
constexpr int VersionLineY = 34;
constexpr int VersionLineWidth = 148;
constexpr int VersionLineHeight = 8;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    const auto controls = BuildDialog(*res::FindDialogTemplate(res::IDD_ABOUTBOX), this);
    auto* ok = qobject_cast<QPushButton*>(controls.value(1));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    const QString running = QLatin1String(pelrin::Version);
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (label->text().split(QLatin1Char(' ')).contains(running)) {
            return; // said once is enough
        }
    }
    auto* version = new QLabel(tr("版本 %1").arg(QLatin1String(pelrin::Version)), this);
    version->setObjectName(QStringLiteral("versionLine"));
    version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    version->setGeometry(
        DialogUnits(font()).Rect(VersionLineX, VersionLineY, VersionLineWidth, VersionLineHeight));
}
