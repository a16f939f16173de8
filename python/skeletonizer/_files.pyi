from typing import Any, Callable

KEYWORDS: tuple[str, ...]
DEFAULTS: dict[str, int | float]

def skeletonize_file(
    src: bytes,
    dst: bytes,
    options: dict[str, Any],
    progress: Callable[[str, int, int], object] | None = None,
) -> tuple[int, list[bytes], list[str], list[tuple[dict[str, Any], list[tuple]]]]: ...
def plan_outputs(
    inputs: list[bytes], folder: bytes, extension: str
) -> list[tuple[bytes, bytes, str]]: ...
