/*
 * Hosts a JosekiMode in a bare window: the central frame and its layout are set up first, then the
 * mode is built inside that frame.
 */
#include "eklo_study/modes/joseki_test_window.h"

#include <QVBoxLayout>

namespace eklo::study {

JosekiTestWindow::JosekiTestWindow(JosekiModeOptions options) {
    setWindowTitle(QStringLiteral("Eklo Study - Joseki Mode Test"));
    resize(900, 700);
    auto *frame = new QWidget(this);
    setCentralWidget(frame);
    new QVBoxLayout(frame);
    mode = new JosekiMode(frame, std::make_shared<QVariantMap>(), false, nullptr, std::move(options));
}

} // namespace eklo::study
