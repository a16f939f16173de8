from typing import Any

KEYWORDS: tuple[str, ...]
DEFAULTS: dict[str, int | float]

def skeletonize_file(
    src: str, dst: str, options: dict[str, Any]
) -> tuple[int, list[str], list[str]]: ...
def plan_outputs(
    inputs: list[bytes], folder: bytes, extension: str
) -> list[tuple[bytes, bytes, str]]: ...
