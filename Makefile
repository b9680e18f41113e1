# The two commands a new user needs: `make run` and `make test`.
PRESET ?= default
JOBS ?= $(shell nproc)
# CI builds with warnings as errors; a developer's build only shows them.
WERROR := $(if $(CI),ON,OFF)
BUILD := build/$(PRESET)

.PHONY: run test build deps

run: build
	./$(BUILD)/ambimux-gui

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build: deps
	cmake --preset $(PRESET) -DAMBIMUX_WERROR=$(WERROR) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

deps:
	scripts/install-deps
