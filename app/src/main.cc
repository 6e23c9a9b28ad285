#include "cabinet/app/application.h"

int main(int argc, char** argv) {
  return cabinet::app::runApplication(argc, argv);
}
