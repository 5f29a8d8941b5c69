# The Windows libraries and what each needs built first; scripts/windows-deps runs
#   make -f libraries.mk -j N STAMPS=... LOGS=...
# and make runs the independent recipes side by side, N at a time. A library is done when its stamp
# exists; a failure names its log.

here := $(dir $(lastword $(MAKEFILE_LIST)))

# Longest first: OpenSSL takes about as long as all the others together.
LIBRARIES := openssl pixman cairo onetbb libjpeg-turbo glfw3 imgui freetype googletest

all: $(LIBRARIES:%=$(STAMPS)/%)

# cairo draws into pixman's images; ImGui's GLFW back end compiles against GLFW's headers.
$(STAMPS)/cairo: $(STAMPS)/pixman
$(STAMPS)/imgui: $(STAMPS)/glfw3

$(STAMPS)/%:
	@echo "windows-deps: building $*" >&2
	@$(here)build-library $* >$(LOGS)/$*.log 2>&1 || \
	    { echo "windows-deps: building $* failed; its log: $(LOGS)/$*.log" >&2; exit 1; }
	@mkdir -p $(STAMPS) && touch $@

.PHONY: all
