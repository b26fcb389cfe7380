#include "view/QmvMetaTypes.h"

#include "model/HolmvarenDOF.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "view/HolViewModel.h"

#include <QMetaType>
#include <QPushButton>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(std::shared_ptr<HolmvarenProject>)

void registerMetaTypes()
{
    qRegisterMetaType<SelectionState>("SelectionState");
    qRegisterMetaType<QPushButton *>("QPushButton *");
    qRegisterMetaType<QPushButton *>("QPushButton*");
    qRegisterMetaType<std::shared_ptr<HolmvarenProject>>("std::shared_ptr<HolmvarenProject>");
    qRegisterMetaType<std::shared_ptr<HolmvarenProject>>("HolmvarenProject::Ptr");
    // Qt registers the sequential-iterable converter of a std::vector with it.
    qRegisterMetaType<std::vector<HolmvarenDOF::Ptr>>("std::vector<HolmvarenDOF::Ptr>");
    qRegisterMetaType<std::vector<HolmvarenDOF::Ptr>>("HolmvarenDOF::Vector");
}
