#include "installer/app/application.h"

#include "installer/app/gui_application.h"

namespace ovra::zenkard {

std::unique_ptr<Application> Application::Create(ApplicationCreateInfo&&,
                                                 MakeControllerFunctionType) {
    return nullptr;
}

std::unique_ptr<GuiApplication> GuiApplication::Create(GuiApplicationCreateInfo&&,
                                                       MakeControllerFunctionType) {
    return nullptr;
}

}  // namespace ovra::zenkard
