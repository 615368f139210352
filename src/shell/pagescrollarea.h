#ifndef PAGESCROLLAREA_H
#define PAGESCROLLAREA_H

#include <QScrollArea>

// Holds one tab page and scrolls it when the window gives it less room than
// it needs, so that the window's smallest size no longer follows its largest
// page. Asks for the page's whole size, so a window with room to spare still
// opens showing the page entire.
class PageScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // Takes ownership of `page`.
    explicit PageScrollArea(QWidget *page, QWidget *parent = nullptr);
    ~PageScrollArea() override;

    QSize sizeHint() const override;
};

#endif // PAGESCROLLAREA_H
