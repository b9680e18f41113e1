# The two commands a new user needs: `make run` and `make test`.
PRESET ?= default
JOBS ?= $(shell nproc)
# CI builds with warnings as errors; a developer's build only shows them.
WERROR := $(if $(CI),ON,OFF)
BUILD := build/$(PRESET)
# Where `make install` puts the programs and their files; DESTDIR, if set, goes before it.
PREFIX ?= /usr/local

.PHONY: run test build deps install deb

run: build
	./$(BUILD)/ambimux-gui

# Under the sanitizers, what fontconfig keeps until exit is not counted as a leak, nor what
# Qt's threads hand over among themselves as a race.
test: build
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The programs, the menu entry and icon, the man pages and the completion, under PREFIX.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, in $(BUILD)/package/, after the tests that install it with dpkg into
# a folder tree of its own and run it from there.
deb: build
	ctest --test-dir $(BUILD) --output-on-failure -L package
	@ls $(BUILD)/package/*.deb

build: deps
	cmake --preset $(PRESET) -DAMBIMUX_WERROR=$(WERROR) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

deps:
	scripts/install-deps
