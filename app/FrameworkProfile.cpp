/*
 * Copies the recent-file list and the page count between memory and QSettings. Save writes back
 * what Load read; run without Load, it would store a page count of 0.
 */
#include "app/FrameworkProfile.h"

#include <QSettings>

void FrameworkProfile::Load(int recentFileCount)
{
    QSettings store(Organization, Application);
    m_recentFiles.clear();
    for (int i = 1; i <= recentFileCount; ++i) {
        m_recentFiles << store.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
    }
    m_previewPages = store.value(QStringLiteral("Settings/PreviewPages"), 0).toInt();
}

void FrameworkProfile::Save() const
{
    QSettings store(Organization, Application);
    for (int i = 0; i < m_recentFiles.size(); ++i) {
        const QString key = QStringLiteral("Recent File List/File%1").arg(i + 1);
        // An empty slot drops its key instead of storing a blank: slot 0 empty removes File1.
        if (m_recentFiles[i].isEmpty()) {
            store.remove(key);
        } else {
            store.setValue(key, m_recentFiles[i]);
        }
    }
    store.setValue(QStringLiteral("Settings/PreviewPages"), m_previewPages);
}
