# Two commands: `make run` starts the program, `make test` builds and runs every test.
# Both install what is missing first.
BUILD_ROOT ?= build
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)

.PHONY: run test deps build-release build-test clean

deps:
	@scripts/install-deps

build-release: deps
	cmake -S . -B $(BUILD_ROOT)/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSCRIVLA_BUILD_TESTS=OFF -DSCRIVLA_BUILD_BENCH=OFF -DSCRIVLA_WERROR=$(WERROR)
	cmake --build $(BUILD_ROOT)/release -j $(JOBS) --target scrivla

run: build-release
	@scripts/install-polkit-action
	$(BUILD_ROOT)/release/Scrivla/scrivla

build-test: deps
	cmake -S . -B $(BUILD_ROOT)/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DSCRIVLA_SANITIZE=ON -DSCRIVLA_WERROR=$(WERROR)
	cmake --build $(BUILD_ROOT)/test -j $(JOBS)

test: build-test
	scripts/run-tests $(BUILD_ROOT)/test

clean:
	rm -rf $(BUILD_ROOT)
